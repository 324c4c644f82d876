#include "a/A.h"
#include <QString>
