#include "main/save.h"

namespace toxan {
bool saveText(const PString&, std::string_view) { return false; }
std::string writeRescueFile(const std::string&, std::string_view, const char*) { return {}; }
}  // namespace toxan
