// How a template's node makes the engine's widgets: one reader per widget kind ("image", "label", ...).
// Main thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Template.h"

namespace rv {

class Label;

// The engine's readers in the order a node is read, which is the order of the components on its object
// (an image before a label, so that the label draws over it).
std::vector<std::pair<std::string, Templates::WidgetReader>> EngineWidgetReaders();

// A label's own fields, all but its text id: the reader of labels that look their text up builds on it.
// The engine's own label reader shows a text id as the label's text.
Label* ReadLabel(GameObject* o, const TemplateFields& f);

}  // namespace rv
