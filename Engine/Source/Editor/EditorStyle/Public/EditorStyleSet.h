#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateStyle.h"

// The editor's style set: the core names and the editor's own icons and styles. The module
// installs it as the application style while it is loaded.
class EDITORSTYLE_API FEditorStyle
{
public:
	static const ISlateStyle& Get();
	static FName GetStyleSetName() { return Get().GetStyleSetName(); }
	static const FSlateBrush* GetBrush(FName Name) { return Get().GetBrush(Name); }
};
