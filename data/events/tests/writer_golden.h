// The stored bytes of the writers: whole frames, at the tests' fixed time,
// of the rows of the writer tables (rud_event_log_writers_test,
// shop_event_log_test). They were taken from the writers as they stood when
// each record class came to name its field order once, and hold them to it:
// a changed row is a change of what stations store and the office reads.
// A row missing from the table fails and prints its line, to be added once
// the new record is known to be right.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "event_test_support.h"

namespace data::testing {

const std::map<std::string, std::string, std::less<>>& GoldenWriterFrames();

inline void ExpectGoldenFrame(std::string_view key, const std::string& frame)
{
    const auto& table = GoldenWriterFrames();
    const auto it = table.find(key);
    if (it == table.end()) {
        ADD_FAILURE() << "no stored bytes for \"" << key << "\"; written:\n"
                      << "GOLDEN {\"" << key << "\", \"" << Hex(frame) << "\"},";
        return;
    }
    EXPECT_EQ(Hex(frame), it->second) << key;
}

}  // namespace data::testing
