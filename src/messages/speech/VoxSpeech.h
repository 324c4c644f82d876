#pragma once

#include "messages/speech/SpeechDetector.h"

#include <QString>
#include <optional>

namespace VoxSpeech {

// Decodes a received VOX (OKI ADPCM, 6000 samples per second) file block by block and decides
// whether it holds speech. Nothing when the file cannot be read.
std::optional<SpeechDetector::Verdict> check(const QString& voxPath);

// Decides for the message whose sound is `voxPath` and records the answer beside it: a speech
// mark (SpeechMark) with what was heard when there is no speech, and no mark otherwise, so that
// a mark left by an earlier message of the same number goes. A sound that cannot be read counts
// as speech. True when the message holds no speech.
bool markUnlessSpeech(const QString& voxPath);

} // namespace VoxSpeech
