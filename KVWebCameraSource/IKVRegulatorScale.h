#include "Interfaces/IKVRegulatorScale.h"
