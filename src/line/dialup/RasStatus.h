#pragma once

#include <QString>
#include <functional>

// The status text for a connection progress state. States 2 and 3 carry the device type in lower
// case when it is known; a state without a text of its own below 601 is "Unknown State - n", and
// from 601 on the value is an error code whose text `errorText` gives.
QString RasStatusText(int state, const QString& deviceType,
                      const std::function<QString(int)>& errorText);
