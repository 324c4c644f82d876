#include "ui/MaskedField.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A user clicks somewhere into a masked field and types.
QString clickAndType(const QString& mask, const QString& before, int clickX, const QString& keys,
                     bool keepWithinText) {
    QLineEdit field;
    field.setInputMask(mask);
    field.setText(before);
    field.resize(200, 24);
    if (keepWithinText)
        KeepClicksWithinTypedText(&field);
    field.show();
    if (!QTest::qWaitForWindowExposed(&field))
        return QStringLiteral("<not shown>");
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(clickX, 12));
    QTest::keyClicks(&field, keys);
    return field.text();
}

TEST(MaskedField, TypingAfterAClickPastTheTypedTextContinuesIt) {
    struct Case {
        const char* mask;
        const char* before;
        int clickX;
        const char* keys;
        const char* after;
    };
    const Case cases[] = {
        {"999; ", "", 150, "03", "03"},               // empty area code, click far right
        {"9999999;_", "", 100, "1234567", "1234567"}, // empty number, click in the middle
        {"9999999;_", "12", 190, "345", "12345"},     // partly typed, click past its end
        {"9999999;_", "1234567", 1, "", "1234567"},   // a click inside the text stays put
        {"9999999;_", "1256", 20, "", "1256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        SCOPED_TRACE(c.before);
        EXPECT_EQ(clickAndType(QString::fromLatin1(c.mask), QString::fromLatin1(c.before), c.clickX,
                               QString::fromLatin1(c.keys), true)
                      .trimmed()
                      .remove(QLatin1Char('_')),
                  QString::fromLatin1(c.after));
    }
    // Without it, the digits land behind the blanks or past the end of the mask.
    EXPECT_NE(clickAndType(QStringLiteral("999; "), {}, 150, QStringLiteral("03"), false).trimmed(),
              QStringLiteral("03"));
}

} // namespace
