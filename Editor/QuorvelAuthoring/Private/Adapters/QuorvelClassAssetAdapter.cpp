/*
 * Connects a configured set of asset classes to the built-in capture and tells which semantic
 * domain an edit or a reimport touches. Support is decided by class name along the inheritance
 * chain, and capture is passed on under the adapter's name text. EditDomains tries its rules in a
 * fixed order and takes the first match; the widget and control rig rules run only when the
 * earlier ones found nothing. Classes of modules that may be absent are matched by path instead of
 * by type.
 */
#include "Adapters/QuorvelClassAssetAdapter.h"

#include "Adapters/QuorvelAssetSnapshot.h"
#include "Adapters/QuorvelClassPaths.h"
#include "Animation/AnimSequenceBase.h"
#include "LevelSequence.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/UnrealType.h"

namespace
{
	using QuorvelAssetAdapters::IsInstanceOfPath;

	bool IsNamed(const FProperty* Property, const TCHAR* Name)
	{
		return Property != nullptr && Property->GetFName() == FName(Name);
	}

	// A null Outer matches nothing, so an asset without a movie scene, data model or widget tree
	// falls through to the next rule.
	bool IsSameOrInside(const UObject* Object, const UObject* Outer)
	{
		return Outer != nullptr && (Object == Outer || Object->IsIn(Outer));
	}

	// The search starts at the object itself, so an object of the class is its own answer;
	// otherwise the nearest outer wins.
	const UObject* FindOuterOfPath(const UObject* Object, const TCHAR* ClassPath)
	{
		for (const UObject* Outer = Object; Outer != nullptr; Outer = Outer->GetOuter())
		{
			if (IsInstanceOfPath(Outer, ClassPath))
			{
				return Outer;
			}
		}
		return nullptr;
	}

	// The widget Blueprint's own tree, read through reflection: the widget classes belong to a
	// module that may not be loaded.
	const UObject* OwnWidgetTree(const UObject* Blueprint)
	{
		const FObjectPropertyBase* Property = CastField<FObjectPropertyBase>(FindFProperty<FProperty>(Blueprint->GetClass(), TEXT("WidgetTree")));
		// Null when the class has no such object property, which IsSameOrInside then treats as no
		// match.
		return Property != nullptr ? Property->GetObjectPropertyValue(Property->ContainerPtrToValuePtr<void>(Blueprint)) : nullptr;
	}

	const TCHAR* WidgetDomain(const UObject* Asset, const UObject* Object, const FProperty* Property)
	{
		const UObject* Tree = FindOuterOfPath(Object, TEXT("/Script/UMG.WidgetTree"));
		const UObject* Owner = Tree != nullptr && IsInstanceOfPath(Tree->GetOuter(), TEXT("/Script/UMG.UserWidget")) ? Tree->GetOuter() : nullptr;
		// Accepts two trees: the Blueprint's own, and one inside a user widget whose class this
		// Blueprint generated, so edits to a generated instance or default object count too.
		// Tested before the animations, so an object inside the tree is never reported as an
		// animation.
		if (IsSameOrInside(Object, OwnWidgetTree(Asset)) || (Owner != nullptr && Owner->GetClass()->ClassGeneratedBy == Asset))
		{
			// This one flag is reported as a declaration change; everything else on a tree object,
			// including an edit without a property, is a tree change.
			return IsNamed(Property, TEXT("bIsVariable")) ? TEXT("$Semantic.WidgetDeclarations") : TEXT("$Semantic.WidgetTree");
		}
		if (FindOuterOfPath(Object, TEXT("/Script/UMG.WidgetAnimation")) != nullptr)
		{
			return TEXT("$Semantic.WidgetAnimations");
		}
		// On the asset itself only these three properties have a domain here. Any other property,
		// or none, gives null.
		if (Object == Asset && Property != nullptr)
		{
			if (IsNamed(Property, TEXT("WidgetTree")))
			{
				return TEXT("$Semantic.WidgetTree");
			}
			if (IsNamed(Property, TEXT("Animations")))
			{
				return TEXT("$Semantic.WidgetAnimationDeclarations");
			}
			if (IsNamed(Property, TEXT("Bindings")))
			{
				return TEXT("$Semantic.WidgetBindings");
			}
		}
		return nullptr;
	}

	const TCHAR* ControlRigDomain(const UObject* Asset, const UObject* Object)
	{
		// Goes outwards and stops before the asset, so the innermost match decides and the asset's
		// own class is never tested.
		for (const UObject* Outer = Object; Outer != nullptr && Outer != Asset; Outer = Outer->GetOuter())
		{
			const FString ClassPath = Outer->GetClass()->GetPathName();
			// Compares the exact class, so a subclass of the hierarchy does not match, while the
			// test below accepts every class of its module.
			if (ClassPath.Equals(TEXT("/Script/ControlRig.RigHierarchy"), ESearchCase::IgnoreCase))
			{
				return TEXT("$Semantic.RigHierarchy");
			}
			if (ClassPath.StartsWith(TEXT("/Script/RigVMDeveloper."), ESearchCase::IgnoreCase))
			{
				return TEXT("$Semantic.RigVM");
			}
		}
		return nullptr;
	}
}

bool FQuorvelClassAssetAdapter::Supports(const UObject* Object) const
{
	if (Object == nullptr)
	{
		return false;
	}
	// Compares bare names, not paths, at each level: a subclass is supported as soon as one of its
	// ancestors is listed.
	for (const UStruct* Class = Object->GetClass(); Class != nullptr; Class = Class->GetSuperStruct())
	{
		if (SupportedClassNames.Contains(Class->GetFName()))
		{
			return true;
		}
	}
	return false;
}

bool FQuorvelClassAssetAdapter::Capture(UObject* Object, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError)
{
	// NameText alone selects the capture, so it has to be a name that CaptureBuiltInDomains knows.
	return QuorvelAssetAdapters::CaptureBuiltInDomains(NameText, Object, OutFields, OutError);
}

// Adds exactly one domain and returns true, or returns false and leaves OutDomains as it was. A
// null Object never matches.
bool FQuorvelClassAssetAdapter::EditDomains(const UObject* Asset, const UObject* Object, const FProperty* Property, TArray<FString>& OutDomains) const
{
	const TCHAR* Domain = nullptr;
	const UStruct* Owner = Property != nullptr ? Property->GetOwnerStruct() : nullptr;
	// Catches the edit at either level: a member inside the source structure, or the texture's
	// Source property as a whole. Checking the owner keeps a property named Source that a subclass
	// declares from counting as pixels.
	if (Object != nullptr && Object == Asset && Owner != nullptr && IsInstanceOfPath(Asset, TEXT("/Script/Engine.Texture"))
		&& (QuorvelAssetAdapters::IsPath(Owner, TEXT("/Script/Engine.TextureSource"))
			|| (QuorvelAssetAdapters::IsPath(Owner, TEXT("/Script/Engine.Texture")) && IsNamed(Property, TEXT("Source")))))
	{
		Domain = TEXT("$Semantic.Pixels");
	}
	else if (Object != nullptr && Object == Asset && IsInstanceOfPath(Asset, TEXT("/Script/AIModule.BlackboardData")) && IsNamed(Property, TEXT("Parent")))
	{
		Domain = TEXT("$Semantic.BlackboardParent");
	}
	else if (Object != nullptr && (Name == FName(TEXT("material")) || Name == FName(TEXT("audio")) || Name == FName(TEXT("ai")))
		&& (IsInstanceOfPath(Object, TEXT("/Script/Engine.MaterialExpression")) || IsInstanceOfPath(Object, TEXT("/Script/Engine.SoundNode"))
			|| IsInstanceOfPath(Object, TEXT("/Script/AIModule.BTNode"))))
	{
		// Here the adapter's name and the edited object's class decide; the asset's own type is
		// not looked at.
		Domain = TEXT("$Semantic.Graphs");
	}
	else if (const ULevelSequence* Sequence = Cast<ULevelSequence>(Asset); Object != nullptr && Sequence != nullptr && IsSameOrInside(Object, Sequence->GetMovieScene()))
	{
		// The null test on Sequence must stay ahead of GetMovieScene in the condition. An edit to
		// the sequence object itself lies outside its movie scene and does not match.
		Domain = TEXT("$Semantic.Sequence");
	}
	else if (const UAnimSequence* Animation = Cast<UAnimSequence>(Asset); Object != nullptr && Animation != nullptr && IsSameOrInside(Object, Animation->GetDataModel()))
	{
		// Covers the data model and everything inside it; properties on the animation sequence
		// itself are not claimed by this rule.
		Domain = TEXT("$Semantic.AnimationData");
	}
	if (Domain == nullptr && Object != nullptr && IsInstanceOfPath(Asset, TEXT("/Script/UMGEditor.WidgetBlueprint")))
	{
		Domain = WidgetDomain(Asset, Object, Property);
	}
	if (Domain == nullptr && Object != nullptr && Object != Asset && Name == FName(TEXT("control-rig")))
	{
		// Bound to this adapter's name, because the walk looks only at the outers' classes and not
		// at what the asset is.
		Domain = ControlRigDomain(Asset, Object);
	}
	if (Domain == nullptr)
	{
		return false;
	}
	OutDomains.Add(Domain);
	return true;
}

// Reports a texture under the same domain as an edit of its source, and a sound wave under the
// audio domain. For other assets it returns false and adds nothing.
bool FQuorvelClassAssetAdapter::ReimportDomains(const UObject* Asset, TArray<FString>& OutDomains) const
{
	if (QuorvelAssetAdapters::IsInstanceOfPath(Asset, TEXT("/Script/Engine.Texture")))
	{
		OutDomains.Add(TEXT("$Semantic.Pixels"));
		return true;
	}
	if (QuorvelAssetAdapters::IsInstanceOfPath(Asset, TEXT("/Script/Engine.SoundWave")))
	{
		OutDomains.Add(TEXT("$Semantic.Audio"));
		return true;
	}
	return false;
}
