#pragma once

#include "CoreMinimal.h"
#include "Styling/AppStyle.h"

// An icon: a brush name of a style set.
class FSlateIcon
{
public:
	FSlateIcon() = default;
	FSlateIcon(FName InStyleSetName, FName InStyleName) : StyleSetName(InStyleSetName), StyleName(InStyleName) {}

	bool IsSet() const { return !StyleName.IsNone(); }
	FName GetStyleSetName() const { return StyleSetName; }
	FName GetStyleName() const { return StyleName; }
	// The brush, looked up in the application style.
	const FSlateBrush* GetIcon() const { return FAppStyle::GetBrush(StyleName); }

private:
	FName StyleSetName;
	FName StyleName;
};
