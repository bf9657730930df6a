#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"
#include "UObject/WeakObjectPtr.h"

class IToolkitHost;

namespace EToolkitMode
{
	enum Type : uint8
	{
		Standalone,
		WorldCentric
	};
}

// An open asset editor as the asset editor subsystem hands it out.
class UNREALED_API IAssetEditorInstance
{
public:
	virtual ~IAssetEditorInstance() = default;
	// The kind of editor ("BlueprintEditor", "GenericAssetEditor", ...).
	virtual FName GetEditorName() const = 0;
	virtual void FocusWindow(UObject* ObjectToFocusOn = nullptr) = 0;
	virtual bool CloseWindow() = 0;
};

// The editor of one asset. Nothing is drawn: focus requests are counted so callers can be checked.
class UNREALED_API FAssetEditorToolkit : public IAssetEditorInstance, public TSharedFromThis<FAssetEditorToolkit>
{
public:
	FAssetEditorToolkit(UObject* InEditingObject, FName InEditorName);
	~FAssetEditorToolkit() override = default;

	FName GetEditorName() const override { return EditorName; }
	void FocusWindow(UObject* ObjectToFocusOn = nullptr) override;
	bool CloseWindow() override { return true; }

	// The edited asset; null once it is gone.
	UObject* GetEditingObject() const { return EditingObject.Get(); }
	// Brings an object inside the asset (a graph node, ...) into view. The generic editor only
	// focuses its window; editors that show such objects override it.
	virtual void JumpToHyperlink(const UObject* ObjectReference, bool bRequestRename = false);
	int32 GetFocusCount() const { return FocusCount; }

private:
	TWeakObjectPtr<UObject> EditingObject;
	FName EditorName;
	int32 FocusCount = 0;
};
