#include "ui/TImageButton.h"

#include <gtest/gtest.h>

TEST(TImageButton, ACaptionKeepsTheWindowsFontWhereItFitsAndShrinksOnlyAsFarAsNeeded) {
    const struct {
        const char* caption;
        int width;
        bool full;
    } cases[] = {
        {"Cancel", 80, true}, // fits: as large as every other text of the window
        {"Manual", 80, true},
        {"OK", 53, true},
        {"Connection", 40, false}, // too long: smaller, but no less than three quarters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        TImageButton button(QStringLiteral("b"), QStringLiteral("btn_ok"), QSize(c.width, 30));
        button.resize(c.width, 30);
        button.setText(QLatin1String(c.caption));
        button.setCaptionShown(true);
        const qreal full = button.font().pointSizeF();
        const qreal size = button.captionFont().pointSizeF();
        if (c.full) {
            EXPECT_EQ(size, full);
        } else {
            EXPECT_LT(size, full);
            EXPECT_GE(size, full * 0.75 - 0.01);
        }
    }
}
