// A message without speech is filed like any other, marked beside its files, and, when the
// setting asks for it, without ring and announcement.

#include "messages/arrival/ArrivalFixture.h"
#include "messages/speech/VoxSpeech.h"
#include "messages/store/SpeechMark.h"
#include "messages/vox/AdpcmCodec.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <numbers>

namespace {

// Fake host that keeps the number of each message it is asked to announce and counts pop-up
// requests, so the test can tell a quiet filing from a normal one.
class AnnouncingHost : public FakeArrivalHost {
public:
    using FakeArrivalHost::FakeArrivalHost;
    void AnnounceMessage(const Phone_Number_Type&, const Call_Data_Type& message) override {
        announced.append(message.MsgNumber);
    }
    void PopUpMainWindow() override { ++popUps; }
    QList<qint32> announced;
    int popUps = 0;
};

class QuietFilingTest : public ArrivalFixture {
protected:
    // Builds an arrival whose last collaborator decides, per stored VOX path, whether to file
    // quietly. Because && evaluates its left side first, markUnlessSpeech writes or clears the
    // mark for every message, and the setting only decides whether the result silences it.
    std::unique_ptr<MessageArrival> makeQuietArrival() {
        return std::make_unique<MessageArrival>(MessageArrival::Collaborators{
            Announcing,
            Notices,
            Registry,
            Messenger,
            Sound,
            Converter,
            [this]() -> const LiveSettings& { return Settings; },
            [] { return QStringList{QStringLiteral("Random")}; },
            Root.filePath("rings"),
            [](int) { return 0; },
            {},
            unfiled(),
            {},
            [this](const QString& voxPath) {
                // Worked case: a busy tone gives true from markUnlessSpeech, so the result is true
                // with QuietWithoutSpeech on and false with it off, while the mark exists either
                // way.
                return VoxSpeech::markUnlessSpeech(voxPath) && Settings.QuietWithoutSpeech;
            }});
    }

    // A stream holding a busy tone, as VOX.
    ReceivedStream busyTone(const QString& name) {
        // 6 × 6000 = 36000 samples, six seconds at 6000 Hz.
        std::vector<qint16> samples;
        for (int i = 0; i < 6 * 6000; ++i) {
            // Integer division switches the tone every 3000 samples, which is half a second on and
            // half a second off.
            const bool on = (i / 3000) % 2 == 0;
            const double t = i / 6000.0;
            // 480 Hz plus 620 Hz, each with amplitude 3000, so the peak stays near 6000 and far
            // inside the qint16 range.
            samples.push_back(
                on ? qint16(std::lround(3000 * (std::sin(2 * std::numbers::pi * 480 * t) +
                                                std::sin(2 * std::numbers::pi * 620 * t))))
                   : 0);
        }
        // ADPCM packs two 4-bit codes per byte, so the 36000 samples need 18000 bytes.
        QByteArray vox(qsizetype(samples.size() / 2), '\0');
        Adpcm::Encoder encoder;
        encoder.encode(samples.data(), qsizetype(samples.size()),
                       reinterpret_cast<uchar*>(vox.data()));
        ReceivedStream s;
        // Written into the fixture's calls folder. dataSize is the byte count of the VOX file, not
        // the sample count.
        s.dataPath = QDir(calls()).filePath(name);
        QFile file(s.dataPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(vox);
        s.dataSize = vox.size();
        return s;
    }

    // Built from inbox() when the fixture is constructed, so it exists before makeQuietArrival
    // hands it to the arrival.
    AnnouncingHost Announcing{inbox()};
};

TEST_F(QuietFilingTest, NoSpeechSkipsRingAndAnnouncementOnlyWhileTheSettingIsOn) {
    // Ringing is on and pop-ups are off, so the first two messages differ only in ring and
    // announcement.
    Settings.Ring = true;
    Settings.Notify = 0;
    auto arrival = makeQuietArrival();
    QSignalSpy filed(arrival.get(), &MessageArrival::messageFiled);

    // A notice queued before each stream supplies the number the filed message carries, here 11.
    Notices.append(noticeOf(11));
    arrival->NMStrmServ1MSG(busyTone(QStringLiteral("a.msg")));
    // Filing finishes asynchronously, so the test waits up to five seconds for the messageFiled
    // count to reach one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return filed.size() == 1; }, 5000));
    EXPECT_TRUE(Sound.played.isEmpty());
    EXPECT_TRUE(Announcing.announced.isEmpty());
    // Filed as usual, unread, with the mark beside it.
    EXPECT_EQ(Announcing.listed, QList<qint32>({11}));
    // Files use the eight-digit number as their stem: .cxn for the info file, .wav for the sound.
    EXPECT_TRUE(QFile::exists(inInbox(QStringLiteral("00000011.cxn"))));
    EXPECT_TRUE(QFile::exists(inInbox(QStringLiteral("00000011.wav"))));
    EXPECT_EQ(SpeechMark::read(inInbox(QStringLiteral("00000011"))),
              QStringLiteral("dial, busy or ringing tone"));

    // Turned off: the same sound rings and is announced, and is still marked.
    Settings.QuietWithoutSpeech = false;
    Notices.append(noticeOf(12));
    arrival->NMStrmServ1MSG(busyTone(QStringLiteral("b.msg")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return filed.size() == 2; }, 5000));
    // Exactly one ring: the one for message 12.
    EXPECT_EQ(Sound.played.size(), 1);
    EXPECT_EQ(Announcing.announced, QList<qint32>({12}));
    EXPECT_TRUE(SpeechMark::read(inInbox(QStringLiteral("00000012"))).has_value());

    // Pop-up notification is skipped the same way.
    Settings.QuietWithoutSpeech = true;
    // Pop-ups are switched on while quiet filing is on again; the count of rings stays at one, so
    // message 13 adds no ring either.
    Settings.Notify = 1;
    Notices.append(noticeOf(13));
    arrival->NMStrmServ1MSG(busyTone(QStringLiteral("c.msg")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return filed.size() == 3; }, 5000));
    EXPECT_EQ(Announcing.popUps, 0);
    EXPECT_EQ(Sound.played.size(), 1);
}

} // namespace
