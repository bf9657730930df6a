/*
 * Lets other code shape a details view through its layout builder, with instances supplied by a
 * delegate.
 */
#pragma once

#include "CoreMinimal.h"
#include "DetailLayoutBuilder.h"

class PROPERTYEDITOR_API IDetailCustomization
{
public:
	virtual ~IDetailCustomization() = default;
	virtual void CustomizeDetails(IDetailLayoutBuilder& DetailBuilder) = 0;
};

DECLARE_DELEGATE_RetVal(TSharedRef<IDetailCustomization>, FOnGetDetailCustomizationInstance);
