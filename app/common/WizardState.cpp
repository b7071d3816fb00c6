// The wizard's process-wide state (see WizardState.h).
#include "app/common/WizardState.h"

WizardState wizardState;
