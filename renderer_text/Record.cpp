#include "Record.h"

#include <cstring>

namespace tessaline {

SMapView MapOf(const SExchange& exchange) {
    if (!exchange.cells || exchange.width < 1 || exchange.height < 1) return {};
    return {exchange.width, exchange.height, exchange.cells};
}

std::string_view TextOf(const SExchange& exchange) {
    return {exchange.text, strnlen(exchange.text, sizeof exchange.text)};
}

}  // namespace tessaline
