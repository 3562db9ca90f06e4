#include "main/editor.h"

namespace toxan {
void EDI(int, int, std::int32_t, FileRecord&, FileRecord&, FileRecord&, EditorEnvironment&) {}
}  // namespace toxan
