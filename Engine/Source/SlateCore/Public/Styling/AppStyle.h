#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateStyle.h"

// The application's style: the core style set until an application (the editor's style module)
// installs its own. Look-ups go by name; an unknown name gives the default and is recorded.
class SLATECORE_API FAppStyle
{
public:
	static const ISlateStyle& Get();
	static FName GetAppStyleSetName() { return Get().GetStyleSetName(); }

	static const FSlateBrush* GetBrush(FName Name) { return Get().GetBrush(Name); }
	static FSlateFontInfo GetFontStyle(FName Name) { return Get().GetFontStyle(Name); }
	static FLinearColor GetColor(FName Name) { return Get().GetColor(Name); }
	static FSlateColor GetSlateColor(FName Name) { return Get().GetSlateColor(Name); }
	template <typename StyleType>
	static const StyleType& GetWidgetStyle(FName Name)
	{
		return Get().GetWidgetStyle<StyleType>(Name);
	}
	static const FSlateBrush* GetNoBrush() { return GetBrush(TEXT("NoBorder")); }

	// Installs a style set as the application's (null goes back to the core style).
	static void SetAppStyleSet(const ISlateStyle* Style);
	// The core style: the names every widget of the set relies on.
	static ISlateStyle& GetCoreStyle();
	// Adds the core names to another style set.
	static void FillCoreNames(ISlateStyle& Style);
};
