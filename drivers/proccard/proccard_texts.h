// The fixed texts and small conversions of the "Petrol+" command set: which
// answer letter belongs to which request, where its status character
// stands, the status and printer texts, the card number's display form and
// the log form of packets that carry card data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace proccard {

// The answer letter of a request letter; 0 for a letter the set lacks.
char AnswerLetterFor(char request);
// The 0-based position of the status character in an answer; -1 for
// answers without one ("Z", "j") and letters outside the set.
int StatusPosition(char answer);
// The text of a status character other than "0".
std::string StatusText(char status);
// "<code in two hex digits>: <text>".
std::string PrinterStatusStr(int code);
// The decimal digits of the text, a blank before every fourth from the
// first, the 7th to 12th digits shown as "*".
std::string PanToStr(std::string_view text);
// The client name of a card: byte 30 switches to the upper half of code
// page 1251, byte 31 back; at most 65 bytes, up to a zero byte. 1251 bytes.
std::string TranslateClientInfo(std::string_view bytes);

// The bank host's result codes 0, 1, 3 and 20 are successes.
bool IsPositiveSystemResult(int code);
// "Ошибка хоста №<n>: '<text>'", "Ошибка хоста №<n>" for a code without a
// text, "Ошибка хоста: '<field>'" for a field that is not a number.
std::string SystemResultStr(std::string_view field);
// "Ошибка терминала №<n>: '<text>'" or "Ошибка терминала №<n>".
std::string ExtResultStr(int code);

// A card field in the form logs may hold: fields of 11 characters or more
// keep their first 6 and last 4, shorter ones their last 4; the rest "*".
std::string MaskCardField(std::string_view field);
// A request or answer text with its card numbers masked and client names
// starred, the length kept, so that logs and frame dumps never hold them.
std::string MaskPacket(bool outgoing, std::string_view text);

}  // namespace proccard
