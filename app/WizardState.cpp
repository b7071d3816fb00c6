// The wizard's process-wide state (see WizardState.h).
#include "app/WizardState.h"

WizardState wizardState;
