#pragma once

#include "CoreMinimal.h"
#include "Math/Vector2D.h"
#include "Styling/SlateColor.h"

// What a widget would draw: a named style brush, or an image file with its size. Nothing renders.
struct FSlateBrush
{
	FSlateBrush() = default;
	explicit FSlateBrush(FName InName) : ResourceName(InName) {}

	FName GetResourceName() const { return ResourceName; }

	FName ResourceName;
	FVector2D ImageSize = FVector2D(16.0, 16.0);
	FSlateColor TintColor;
};

// A brush of an image file on disk; the file is not read.
struct FSlateImageBrush : public FSlateBrush
{
	FSlateImageBrush(const FString& InImagePath, const FVector2D& InImageSize)
		: FSlateBrush(FName(*InImagePath))
	{
		ImageSize = InImageSize;
	}
};

// A brush that draws nothing.
struct FSlateNoResource : public FSlateBrush
{
	FSlateNoResource() : FSlateBrush(FName(TEXT("NoResource"))) {}
};
