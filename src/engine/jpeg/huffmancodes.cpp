/*
 * Gives each symbol its canonical code: codes of one length count up by one, and each longer
 * length starts at the doubled next code, e.g. two 2-bit codes 00, 01 lead on to 100.
 */
#include "engine/jpeg/huffmancodes.h"

namespace tessarine {

HuffmanCodes HuffmanCodes::of(const HuffmanTable& table)
{
    HuffmanCodes codes;
    std::uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length, code <<= 1) {
        for (int i = 0; i < table.bits[length] && k < table.count; ++i, ++k, ++code) {
            const int symbol = table.values[k];
            // A repeated symbol keeps its first code, and symbols stop at count.
            if (codes.length[symbol] == 0) {
                codes.code[symbol] = std::uint16_t(code);
                codes.length[symbol] = std::uint8_t(length);
            }
        }
    }
    return codes;
}

} // namespace tessarine
