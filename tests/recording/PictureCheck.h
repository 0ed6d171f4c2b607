// A check of the seek tests: a picture equals the one playing from the start gave, cell by cell
// and style by style, or the test says where it differs.
#pragma once

#include "Picture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace recordingtest {

inline void ExpectSame(const film::Picture& got, const film::Picture& want, std::uint64_t k,
                       const char* how) {
    ASSERT_EQ(got.problem, "") << how << " frame " << k;
    ASSERT_EQ(got.rows.size(), want.rows.size()) << how << " frame " << k;
    for (std::size_t r = 0; r < want.rows.size(); ++r) {
        ASSERT_EQ(got.rows[r], want.rows[r]) << how << " frame " << k << " row " << r << ":\n  got  "
                                             << got.RowText(r) << "\n  want " << want.RowText(r);
    }
}

}  // namespace recordingtest
