/*
 * Checks the 45-byte info file kept beside each message: its little-endian field layout; decoding
 * of short, over-long and faulty data; the eight-digit file stem and paths built from it; and a
 * write and read through a temporary program folder. It also checks CallTime, which turns a count
 * of days, with the time of day as the fraction, into a QDateTime and back. CallTime's formatter
 * gives locale-dependent list text, including a local time that a daylight-saving change skips.
 */
#include "messages/store/CallData.h"
#include "MessageFixture.h"
#include "messages/store/CallTime.h"
#include "server/records/ServerRecords.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

// Offsets traced from the checks: MsgNumber 0–3, AreaCode 4–7 (length byte plus three characters),
// Prefix 8–11, LocalNumber 12–19 (length byte plus seven), FullNumber 20–36 (length byte plus
// sixteen), CallTime 37–44. That gives 4 + 4 + 4 + 8 + 17 + 8 = 45.
TEST(InfoFile, IsFortyFiveLittleEndianBytesInFieldOrder) {
    Call_Info_Type info;
    // A different byte in each position shows the order on disk: the low byte, 04, comes first.
    info.MsgNumber = 0x01020304;
    info.Caller.AreaCode = QStringLiteral("03");
    info.Caller.LocalNumber = QStringLiteral("5551234");
    info.CallTime = 36526.5; // 1 January 2000, noon
    const QByteArray bytes = info.encode();
    ASSERT_EQ(bytes.size(), 45);
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("04030201"));
    EXPECT_EQ(bytes.mid(4, 4), QByteArray("\x02"
                                          "03\0",
                                          4)); // AreaCode, string[3]
    EXPECT_EQ(bytes.mid(12, 8), QByteArray("\x07"
                                           "5551234",
                                           8));         // LocalNumber at 4+8
    EXPECT_EQ(bytes.mid(20, 17), QByteArray(17, '\0')); // empty FullNumber
    // The last eight bytes hold CallTime as a double, low byte first.
    EXPECT_EQ(bytes.mid(37, 8), QByteArray::fromHex("00000000d0d5e140"));
    const Call_Info_Type back = Call_Info_Type::decode(bytes);
    EXPECT_EQ(back.MsgNumber, info.MsgNumber);
    EXPECT_EQ(back.Caller, info.Caller);
    EXPECT_EQ(back.CallTime, info.CallTime);
}

// Each size cuts inside one field, and only fields wholly present, or the characters present of a
// string, come back. At 3 bytes MsgNumber is incomplete and reads 0. At 25 FullNumber's length
// byte at 20 says ten, but only bytes 21–24 exist, giving "0123". At 44 CallTime lacks its last
// byte and reads 0.
TEST(InfoFile, ShortDataKeepsWhatIsThereAndZeroesTheRest) {
    Call_Info_Type info;
    info.MsgNumber = 77;
    info.Caller.FullNumber = QStringLiteral("0123456789");
    info.CallTime = 40000.25;
    const QByteArray whole = info.encode();
    struct Case {
        int size;
        qint32 number;
        QString fullNumber;
        double time;
    };
    const Case cases[] = {
        {0, 0, QString(), 0},
        {3, 0, QString(), 0},
        {4, 77, QString(), 0},
        {25, 77, QStringLiteral("0123"), 0},
        {44, 77, QStringLiteral("0123456789"), 0},
        {45, 77, QStringLiteral("0123456789"), 40000.25},
    };
    for (const Case& c : cases) {
        const Call_Info_Type got = Call_Info_Type::decode(whole.left(c.size));
        EXPECT_EQ(got.MsgNumber, c.number) << c.size;
        EXPECT_EQ(got.Caller.FullNumber, c.fullNumber) << c.size;
        EXPECT_EQ(got.CallTime, c.time) << c.size;
    }
    // Extra bytes after the record are not part of it.
    EXPECT_EQ(Call_Info_Type::decode(whole + "garbage").MsgNumber, 77);
}

// A peer's notice may carry length bytes far above its fields' capacities; what reaches the info
// file holds only what the fields can, and reads back the same.
TEST(InfoFile, OverLongLengthBytesFromANoticeAreCutToEachField) {
    // Length bytes at 0, 4, 8 and 16 of the caller are set to 255. In the info file they land at
    // 4, 8, 12 and 20, shifted by the four-byte MsgNumber in front.
    QByteArray caller(Phone_Number_Type::Size, '9');
    for (int at : {0, 4, 8, 16})
        caller[at] = char(255);
    QByteArray wire = Message_Notice_Type().encode();
    // The forged caller replaces the bytes at offset 20 of an encoded empty notice, and the whole
    // notice is then decoded.
    wire.replace(20, Phone_Number_Type::Size, caller);
    const Message_Notice_Type notice = Message_Notice_Type::decode(wire);

    Call_Info_Type info;
    info.MsgNumber = notice.MsgNumber;
    info.Caller = notice.Caller;
    const QByteArray file = info.encode();
    ASSERT_EQ(file.size(), Call_Info_Type::Size);
    // Length bytes of AreaCode, Prefix, LocalNumber and FullNumber: each at most its capacity.
    EXPECT_EQ(quint8(file[4]), 3);
    EXPECT_EQ(quint8(file[8]), 3);
    EXPECT_EQ(quint8(file[12]), 7);
    EXPECT_EQ(quint8(file[20]), 16);
    // FullNumber keeps its full capacity of sixteen characters, all nines.
    EXPECT_EQ(GetDisplayNumber(info.Caller), QString(16, QLatin1Char('9')));

    QByteArray stored = file;
    stored[4] = char(255); // the same fault in a file on disk
    const Call_Info_Type back = Call_Info_Type::decode(stored);
    // Decoding a file cuts the bad length the same way, so the record equals the one written and
    // encodes to identical bytes.
    EXPECT_EQ(back.Caller, info.Caller);
    EXPECT_EQ(back.encode(), file);
}

// Numbers under eight digits are zero-padded on the left; longer ones, such as 123456789, keep all
// their digits.
TEST(InfoFile, MessageFileNameIsAtLeastEightDigits) {
    const std::pair<qint32, const char*> cases[] = {
        {7, "00000007"}, {42, "00000042"}, {123456789, "123456789"}, {0, "00000000"}};
    for (const auto& [number, stem] : cases)
        EXPECT_EQ(MessageFileName(number), QString::fromLatin1(stem));
}

TEST(InfoFile, RecordPathsFollowFolderStemAndExtension) {
    // The folder string already ends with a slash and is joined to the stem as it stands.
    const Call_Data_Type rec(7, UnreadExtension, QStringLiteral("dat/calls/inbox/"), 0, {});
    EXPECT_EQ(rec.GetInfoPath(), QStringLiteral("dat/calls/inbox/00000007.cxn"));
    EXPECT_EQ(rec.GetBasePath(), QStringLiteral("dat/calls/inbox/00000007"));
    EXPECT_EQ(rec.GetInfoName(), QStringLiteral("00000007.cxn"));
    EXPECT_EQ(rec.GetWavName(), QStringLiteral("00000007.wav"));
    EXPECT_EQ(rec.GetWavPath(), QStringLiteral("dat/calls/inbox/00000007.wav"));
    EXPECT_TRUE(rec.IsUnread());
}

// readFile of the same relative path shows that PutMessage writes under the temporary program
// folder.
TEST(InfoFile, WrittenWholeAndReadBack) {
    TempProgramFolder folder(false);
    QDir().mkpath(folder.dat(QStringLiteral("calls/inbox")));
    const Call_Info_Type info = PutMessage(QStringLiteral("dat/calls/inbox/"), 7,
                                           QStringLiteral("0123"), QDateTime::currentDateTime());
    EXPECT_EQ(folder.readFile(QStringLiteral("dat/calls/inbox/00000007.cxn")).size(), 45);
    const auto back = ReadInfoFile(QStringLiteral("dat/calls/inbox/00000007.cxn"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->encode(), info.encode());
    // A missing file gives no value rather than a zeroed record.
    EXPECT_FALSE(ReadInfoFile(QStringLiteral("dat/calls/inbox/missing.cxn")).has_value());
}

// Day zero is midnight at the start of the count. The whole part counts days and the fraction the
// time of day: 36526.5 is noon 36526 days later, and 2.75 is two days later at 18:00.
TEST(CallTime, DaysSinceTheEndOf1899) {
    struct Case {
        double days;
        QDateTime when;
    };
    const Case cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {36526.5, QDateTime(QDate(2000, 1, 1), QTime(12, 0))},
        {2.75, QDateTime(QDate(1900, 1, 1), QTime(18, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {36526.99999999999, QDateTime(QDate(2000, 1, 2), QTime(0, 0))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallTime::toDateTime(c.days), c.when) << c.days;
        // 36526.99999999999 lies less than a millisecond before the next midnight, so toDateTime
        // rounds it up to that midnight. Converting back would give 36527, so only the forward
        // direction is checked for it.
        if (c.days != 36526.99999999999) {
            EXPECT_DOUBLE_EQ(CallTime::fromDateTime(c.when), c.days);
        }
    }
    // NaN, infinity and counts far outside the range of dates all give an invalid QDateTime.
    for (double bad : {std::nan(""), double(INFINITY), 1e300, -1e12})
        EXPECT_FALSE(CallTime::toDateTime(bad).isValid()) << bad;
}

TEST(CallTime, ListTextLeavesOutMidnightAndTimeZone) {
    const CallTime::Formatter format{QLocale(QLocale::English, QLocale::UnitedStates)};
    // A whole day count means midnight, and the time is then left out entirely.
    EXPECT_EQ(format.format(36526.0), QStringLiteral("1/1/00"));
    EXPECT_EQ(format.format(36526.5), QStringLiteral("1/1/00 12:00:00 PM"));
    // A count with no valid date formats as an empty string.
    EXPECT_EQ(format.format(std::nan("")), QString());
    const CallTime::Formatter german{QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ(german.format(36526.75), QStringLiteral("01.01.00 18:00:00"));
}

// 02:30 on the day clocks go forward does not exist as local time in Berlin; the list still
// shows the time the server stored.
TEST(CallTime, ListTextShowsTimesInADaylightSavingGap) {
    // Both the old value and whether TZ was set at all are kept, so the environment can be
    // restored exactly. tzset makes the C library reread the zone after each change.
    const QByteArray oldTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Days from day zero to the day Berlin's clocks go forward, plus 2.5 / 24 for 02:30, an hour
    // that does not exist locally.
    const double days = double(QDate(1899, 12, 30).daysTo(QDate(2026, 3, 29))) + 2.5 / 24.0;
    const CallTime::Formatter format{QLocale(QLocale::English, QLocale::UnitedStates)};
    // The text is produced while the zone is in force. TZ is restored before any check, so later
    // tests see the old zone.
    const QString text = format.format(days);
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    tzset();
    // The expected text is the stored wall-clock time, not moved forward to 03:30.
    EXPECT_EQ(text, QStringLiteral("3/29/26 2:30:00 AM"));
}
