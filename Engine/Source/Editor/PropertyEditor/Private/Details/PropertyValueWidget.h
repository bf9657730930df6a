#pragma once

#include "CoreMinimal.h"
#include "Details/PropertyHandleImpl.h"
#include "Widgets/SWidget.h"

// The value widget of a property, tagged with the property's name and disabled while the handle
// cannot edit: a check box for booleans, a combo of the enumerators for enums, a text box for the
// rest (a commit sets the value from the typed text).
namespace PropertyValueWidget
{
	TSharedRef<SWidget> Make(const TSharedRef<FPropertyHandleImpl>& Handle);
}
