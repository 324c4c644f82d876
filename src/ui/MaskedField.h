#pragma once

class QLineEdit;

// A click into a masked field beyond what has been typed puts the cursor right after the typed
// text, as a click past the end of a plain field does. Left alone, the cursor stays where the
// mouse was: the digits typed next land behind blanks, or past the end of the mask and are lost.
void KeepClicksWithinTypedText(QLineEdit* field);
