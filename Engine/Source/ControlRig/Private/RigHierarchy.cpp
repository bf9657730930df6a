/*
 * Keeps the elements of a rig in one array and finds them by key with a linear search, which the
 * setters and weight methods go through. Each element has an initial and a current state: posing
 * changes the current one, and ResetPoseToInitial copies the initial transform back over it.
 * Parents are stored as keys, with one weight for each in both states. When saving, Serialize adds
 * the current state after the properties written by the base class.
 */
#include "Rigs/RigHierarchy.h"

#include "Serialization/ArchiveUObject.h"

namespace
{
	// Passes ten numbers through the archive in a fixed order: translation, rotation, scale.
	void SerializeTransform(FArchive& Ar, FTransform& Transform)
	{
		FVector Translation = Transform.GetTranslation();
		FQuat Rotation = Transform.GetRotation();
		FVector Scale = Transform.GetScale3D();
		Ar << Translation.X << Translation.Y << Translation.Z;
		Ar << Rotation.X << Rotation.Y << Rotation.Z << Rotation.W;
		Ar << Scale.X << Scale.Y << Scale.Z;
		if (Ar.IsLoading())
		{
			Transform = FTransform(Rotation, Translation, Scale);
		}
	}
}

FRigElementKey URigHierarchy::AddElement(ERigElementType Type, FName Name, const TArray<FRigElementKey>& InParents, const FTransform& Initial)
{
	// Adding may move the array, so pointers obtained from Find must not be kept across this call.
	FRigHierarchyElement& Element = Elements.AddDefaulted_GetRef();
	Element.Key.Type = Type;
	Element.Key.Name = Name;
	Element.Parents = InParents;
	// New entries get the default weight of 1 per channel. The weight arrays must stay as long as
	// Parents, since entries are matched by index.
	Element.InitialWeights.SetNum(InParents.Num());
	Element.CurrentWeights.SetNum(InParents.Num());
	Element.InitialTransform = Initial;
	Element.CurrentTransform = Initial;
	return Element.Key;
}

FRigHierarchyElement* URigHierarchy::Find(const FRigElementKey& Key)
{
	return Elements.FindByPredicate([&Key](const FRigHierarchyElement& Element) { return Element.Key == Key; });
}

bool URigHierarchy::Rename(const FRigElementKey& Key, FName NewName)
{
	FRigHierarchyElement* Element = Find(Key);
	if (Element == nullptr)
	{
		return false;
	}
	const FRigElementKey NewKey{Key.Type, NewName};
	Element->Key = NewKey;
	// Children name their parents by key, so a list still holding the old key would no longer lead
	// to this element.
	for (FRigHierarchyElement& Other : Elements)
	{
		for (FRigElementKey& Parent : Other.Parents)
		{
			if (Parent == Key)
			{
				Parent = NewKey;
			}
		}
	}
	return true;
}

void URigHierarchy::SetTransform(const FRigElementKey& Key, const FTransform& Transform, bool bInitial)
{
	if (FRigHierarchyElement* Element = Find(Key))
	{
		(bInitial ? Element->InitialTransform : Element->CurrentTransform) = Transform;
	}
}

void URigHierarchy::SetCurveValue(const FRigElementKey& Key, float Value)
{
	if (FRigHierarchyElement* Element = Find(Key))
	{
		Element->CurveValue = Value;
	}
}

TArray<FRigElementKey> URigHierarchy::GetAllKeys_ForBlueprint(bool bTraverse) const
{
	TArray<FRigElementKey> Keys;
	for (const FRigHierarchyElement& Element : Elements)
	{
		Keys.Add(Element.Key);
	}
	(void)bTraverse;
	return Keys;
}

TArray<FRigElementWeight> URigHierarchy::GetParentWeightArray(FRigElementKey InChild, bool bInitial) const
{
	const FRigHierarchyElement* Element = const_cast<URigHierarchy*>(this)->Find(InChild);
	return Element == nullptr ? TArray<FRigElementWeight>() : (bInitial ? Element->InitialWeights : Element->CurrentWeights);
}

bool URigHierarchy::SetParentWeightArray(FRigElementKey InChild, TArray<FRigElementWeight> InWeights, bool bInitial, bool bAffectChildren)
{
	FRigHierarchyElement* Element = Find(InChild);
	// An element with two parents accepts exactly two weights; any other count is refused and the
	// old weights stay.
	if (Element == nullptr || InWeights.Num() != Element->Parents.Num())
	{
		return false;
	}
	(void)bAffectChildren;
	(bInitial ? Element->InitialWeights : Element->CurrentWeights) = MoveTemp(InWeights);
	return true;
}

void URigHierarchy::ResetPoseToInitial(ERigElementType InTypeFilter)
{
	for (FRigHierarchyElement& Element : Elements)
	{
		// The kinds are bits, so a filter can combine them: Bone with Control is 0x05, which
		// matches Control (0x04) but not Curve (0x08).
		if ((static_cast<uint8>(Element.Key.Type) & static_cast<uint8>(InTypeFilter)) != 0)
		{
			// Only the transform is restored; current weights and curve values keep their pose.
			Element.CurrentTransform = Element.InitialTransform;
		}
	}
}

void URigHierarchy::ResetCurveValues()
{
	for (FRigHierarchyElement& Element : Elements)
	{
		Element.CurveValue = 0.f;
	}
}

void URigHierarchy::Serialize(FArchive& Ar)
{
	Super::Serialize(Ar);
	if (!Ar.IsSaving())
	{
		return;
	}
	// The posed state travels with the authored one.
	for (FRigHierarchyElement& Element : Elements)
	{
		// These current fields are marked Transient, so saving the properties leaves them out and
		// they are written here by hand.
		for (FRigElementWeight& Weight : Element.CurrentWeights)
		{
			Ar << Weight.Location << Weight.Rotation << Weight.Scale;
		}
		SerializeTransform(Ar, Element.CurrentTransform);
		Ar << Element.CurveValue;
	}
}
