// ruvak-oidc-issuer: the local OpenID Connect identity provider, for trying the social-network and Apple
// sign-in on one machine. Prints its issuer address, serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/oidc/LocalIssuer.h"

namespace {

// Runs the loopback sign-in provider as a command: the arguments fill an options struct, the
// issuer is built from it, and the main thread then sleeps until a signal asks it to stop. An
// unknown argument or a missing value prints the usage and ends with status 2, while an exception
// from building or running the issuer ends with status 1. The stop signals have to be blocked
// before the issuer exists.
void Usage() {
    std::cerr << "usage: ruvak-oidc-issuer [--listen HOST:PORT] [--client ID]... [--port-file FILE]\n"
                 "  --listen     where to listen (default 127.0.0.1:8090; port 0 = any free port)\n"
                 "  --client     a client id allowed to sign in (repeatable; none: any)\n"
                 "  --port-file  once listening, write the port to this file\n"
                 "The sign-in page lets anyone sign in as any user id: for tests and local trials only.\n";
}

}  // namespace

int main(int argc, char** argv) {
    rv::oidc::IssuerOptions options;
    options.port = 8090;
    std::string portFile;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--listen") {
            std::string v = next();
            // The last colon splits host from port, so an IPv6 address keeps its own: "[::1]:8090"
            // gives "[::1]" and "8090", and the brackets then come off, leaving "::1".
            size_t colon = v.rfind(':');
            if (colon == std::string::npos) {
                Usage();
                return 2;
            }
            options.host = v.substr(0, colon);
            if (options.host.size() > 2 && options.host.front() == '[')
                options.host = options.host.substr(1, options.host.size() - 2);
            options.port = static_cast<uint16_t>(std::stoi(v.substr(colon + 1)));
        } else if (a == "--client") {
            options.clients.push_back(next());
        } else if (a == "--port-file") {
            portFile = next();
        } else {
            Usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // sigwait needs both signals blocked, and a new thread inherits its creator's mask, so this
    // stays ahead of the issuer; otherwise a signal could end the process before Stop runs.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        rv::oidc::LocalIssuer issuer(options);
        std::cout << "issuer " << issuer.issuer() << std::endl;
        if (!portFile.empty()) std::ofstream(portFile) << issuer.port() << "\n";
        int sig = 0;
        sigwait(&signals, &sig);
        issuer.Stop();
    } catch (const std::exception& e) {
        std::cerr << "ruvak-oidc-issuer: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
