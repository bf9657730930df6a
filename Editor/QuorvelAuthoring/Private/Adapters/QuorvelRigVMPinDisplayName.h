#pragma once

#include "CoreMinimal.h"

class FProperty;
class UObject;

// The RigVM pin display-name rule. A pin stores a display name the editor derives from the
// reflected property behind the pin, in the editor's language. A derived name is captured as the
// identity of that property, so switching the editor's language changes no record; a name the
// author typed is captured as it is.
namespace QuorvelAssetAdapters
{
	inline constexpr int32 PinDisplayNameCacheMaxEntries = 65536;
	inline constexpr int32 PinDisplayNameMaxNames = 16;
	inline constexpr int32 PinDisplayNamePurgeInterval = 256;
	inline constexpr int32 MaxRigVMPinNesting = 32;
	inline constexpr const TCHAR* PinDisplayNameSignature = TEXT("RigVMPinPropertyDisplayName.v1");

	// True with the replacement text when the value is a pin's derived display name (or one this
	// process saw derived for the pin before); false when the normal value capture applies.
	bool CaptureRigVMPinDisplayName(const FProperty* Property, const void* Value, const UObject* Owner, FString& OutText);
	// Whether the property is a pin's display name member: for any other property the capture
	// above answers false whatever the value and owner.
	bool MayBeRigVMPinDisplayName(const FProperty* Property);

	// The reflected property a pin stands for: a unit node's structure member (through structure
	// and array sub-pins), or a structure member below a pin of the other node kinds that have one.
	const FProperty* FindRigVMPinSourceProperty(const UObject* Pin);
	const FProperty* FindRigVMPinSourcePropertyOnNode(const UObject* Pin, const UObject* Node);

	int32 GetPinDisplayNameCacheNum();
	void ResetPinDisplayNameCache();
}
