#pragma once
// The Failure that a call raises, if any: lets a test check the number and description in one place.

#include "services/failure.h"

#include <optional>
#include <utility>

namespace tessarine {

template <typename Call>
std::optional<Failure> failureOf(Call&& call)
{
    try {
        std::forward<Call>(call)();
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

} // namespace tessarine
