// Reading and writing the IPv4 address of a network multiplexer in
// programming mode, through its programming endpoint (the factory address
// setting and TCP port 3200), one request per connection:
//
//   read   01                    -> 7 bytes, bytes 1..4 the address
//   write  02 a b c d B8 0B      -> nothing (B8 0B: TCP port 3000 of the
//                                   working mode, low byte first)
//
// With messages on, the user is told what to check before and what to do
// after, through the message kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace serial {

// The answer to the address request: 7 bytes, the address in bytes 1 to 4.
constexpr std::size_t kVexa7AddressAnswerSize = 7;
// The dotted address an answer carries; rtl::Exception for an answer of
// another length.
std::string Vexa7AddressOfAnswer(std::string_view answer);
std::string ReadVexa7IPAddress(bool showMessages);
void WriteVexa7IPAddress(std::string_view address, bool showMessages);
void ShowProgrammingConditions();
std::string JoinLines(const std::vector<std::string>& lines, std::string_view separator);

// The warning text for the computer's addresses.
std::string ProgrammingConditionsText(const std::vector<std::string>& localAddresses);
// The computer's IPv4 addresses.
std::vector<std::string> LocalIPv4Addresses();

// Where the programming requests go; tests point it elsewhere (the default
// is the factory address setting and port 3200).
void SetVexa7ProgrammingPort(std::uint16_t port);

}  // namespace serial
