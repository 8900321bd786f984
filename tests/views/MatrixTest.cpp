// The matrix of the polynomial fit: element access, copies, determinants and the refusal of
// an allocation that cannot be had.
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"
#include "views/Matrix.h"

#include <climits>
#include <initializer_list>

namespace
{
// The column count comes from the first row, so there must be at least one row and none may be
// longer than the first. Indexes start at 1 to match the matrix's own element access.
CMatrix Of(std::initializer_list<std::initializer_list<double>> rows)
{
    CMatrix m(static_cast<int>(rows.size()), static_cast<int>(rows.begin()->size()));
    int r = 1;
    for (const auto& row : rows) {
        int c = 1;
        for (double v : row)
            m(r, c++) = v;
        ++r;
    }
    return m;
}

TEST(MatrixTest, ElementsAreOneBasedAndCopiesIndependent)
{
    CMatrix m(2, 3);
    EXPECT_TRUE(m.IsValid());
    EXPECT_EQ(m(2, 3), 0.0);
    m.Fill(4.5);
    m(2, 1) = -1.0;
    CMatrix copy(m);
    CMatrix assigned(1, 1);
    assigned = m;
    // Self-assignment through a second name: the matrix must not free its elements before copying
    // them.
    CMatrix& same = assigned;
    assigned = same;
    // Changes the source last, so a copy sharing its storage would show 9 instead of -1.
    m(2, 1) = 9.0;
    for (const CMatrix* c : {&copy, &assigned}) {
        EXPECT_EQ(c->GetRows(), 2);
        EXPECT_EQ(c->GetColumns(), 3);
        EXPECT_EQ((*c)(2, 1), -1.0);
        EXPECT_EQ((*c)(1, 3), 4.5);
    }
}

TEST(MatrixTest, Determinants)
{
    struct Case
    {
        const char* what;
        CMatrix m;
        double det;
    };
    // In the pivot case the first column is zero down to the last row. Exchanging rows 1 and 3
    // gives the diagonal 5, 3, 2 and flips the sign: -30. In the singular case row 2 is twice row
    // 1. A matrix that is not square reports 0 as well.
    const Case cases[] = {
        {"swap", Of({{0, 1}, {1, 0}}), -1.0},
        {"one element", Of({{-2.5}}), -2.5},
        {"known 3 x 3", Of({{2, -3, 1}, {2, 0, -1}, {1, 4, 5}}), 49.0},
        {"pivot from the last row", Of({{0, 0, 2}, {0, 3, 0}, {5, 0, 0}}), -30.0},
        {"singular", Of({{1, 2, 3}, {2, 4, 6}, {1, 0, 1}}), 0.0},
        {"zero row", Of({{1, 2}, {0, 0}}), 0.0},
        {"not square", CMatrix(2, 3), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.m.Determinant(), c.det, 1e-12);
    }
    // On a copy: the matrix keeps its elements.
    const CMatrix m = Of({{2, 1}, {4, 3}});
    EXPECT_NEAR(m.Determinant(), 2.0, 1e-12);
    EXPECT_EQ(m(2, 1), 4.0);
}

class MatrixMemoryTest : public TessaroTest
{
};

TEST_F(MatrixMemoryTest, AnAllocationThatCannotBeHadIsShownAndLeavesAnEmptyMatrix)
{
    // Has to exist before the matrix, whose constructor shows the message box.
    CMessageBoxResponder boxes;
    // About 2^62 elements of eight bytes each, more than can be allocated.
    CMatrix huge(INT_MAX, INT_MAX);
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, CString("Not enough memory for PolyFit Algorithm!"));
    EXPECT_FALSE(huge.IsValid());
    EXPECT_EQ(huge.GetRows(), 0);
    EXPECT_EQ(huge.Determinant(), 0.0);
    // Copies of it and matrices of no size are empty without another message.
    CMatrix copy(huge);
    CMatrix none(-1, 4);
    EXPECT_FALSE(copy.IsValid());
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(boxes.GetCount(), 1);
}
} // namespace
