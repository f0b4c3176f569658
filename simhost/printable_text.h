// Text from a score, a document or a command line made safe to print to a terminal. Used by every report
// and message of the brenvar program (app/) and of the host program (simhost/host_program.h).
#pragma once

#include <string>
#include <string_view>

namespace simhost {

// `text` with every byte or character a terminal could take as a command shown escaped: C0 controls but tab
// (and newline when `lineBreaks`), DEL and each byte of invalid UTF-8 as "\xNN", the C1 controls U+0080 to
// U+009F as "\u00NN". Everything else, valid UTF-8 included, is kept as it is.
std::string PrintableText(std::string_view text, bool lineBreaks = false);

}  // namespace simhost
