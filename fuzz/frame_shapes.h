// The frames the command set may send, and a check that a stream of bytes
// seen on the line is nothing but whole frames of those shapes.
#pragma once
#include <string>

namespace fuzz {

// Returns "" when `stream` splits into known frames with every digit position
// holding '0'..'9' and every sign position '0' or '-'; otherwise says what is
// wrong and where.
std::string check_frame_stream(const std::string& stream);

}  // namespace fuzz
