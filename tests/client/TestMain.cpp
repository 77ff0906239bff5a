// The main of the client's test binaries that show screens or handle pictures: the window, sound and
// picture codec are installed as the game installs them (the tests still run headless).
#include <gtest/gtest.h>

#include "platform/media/SdlMedia.h"

int main(int argc, char** argv) {
    rv::UseSdlMedia();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
