/*
 * Builds a small rig hierarchy in a package, saves, unloads and reloads that package, and checks
 * that the authored data came back. Both sides are compared as text: one helper turns a hierarchy
 * into one line per element, and the fixture supplies the mounted content root and the round trip.
 * The text is also pinned to a literal before saving, so a helper that dropped a field could not
 * pass by being wrong twice.
 */
#include "MountedContentTest.h"

#include "Rigs/RigHierarchy.h"
#include "UObject/Package.h"

#include "CoreTestStrings.h"

namespace
{
	class RigHierarchyPackages : public FMountedContentTest
	{
	protected:
		RigHierarchyPackages() : FMountedContentTest(TEXT("/RigTest/"), TEXT("RigHierarchyContent")) {}
	};

	// Every element's key, parents with their initial weights and initial transform, as text.
	FString Authored(URigHierarchy& Hierarchy)
	{
		TArray<FString> Lines;
		for (const FRigElementKey& Key : Hierarchy.GetAllKeys_ForBlueprint(false))
		{
			const FRigHierarchyElement* Element = Hierarchy.Find(Key);
			const FVector T = Element->InitialTransform.GetTranslation();
			FString Line = FString::Printf(TEXT("%d:%s t=%g,%g,%g"), int32(Key.Type), *Key.Name.ToString(), T.X, T.Y, T.Z);
			for (int32 Index = 0; Index < Element->Parents.Num(); ++Index)
			{
				// InitialWeights runs parallel to Parents, so one index serves both.
				Line += FString::Printf(TEXT(" p=%s@%g"), *Element->Parents[Index].Name.ToString(), Element->InitialWeights[Index].Location);
			}
			Lines.Add(Line);
		}
		return FString::Join(Lines, TEXT("\n"));
	}
}

// A hierarchy with bones, a null and a curve keeps its elements, their order, parents, initial
// weights and initial transforms through a package.
TEST_F(RigHierarchyPackages, AHierarchyKeepsItsAuthoredElementsThroughAPackage)
{
	UPackage* Package = CreatePackage(TEXT("/RigTest/Rig"));
	URigHierarchy* Hierarchy = NewObject<URigHierarchy>(Package, TEXT("Rig"), RF_Public | RF_Standalone);
	const FRigElementKey Root = Hierarchy->AddElement(ERigElementType::Bone, FName(TEXT("root")), {}, FTransform(FVector(0.0, 0.0, 1.0)));
	const FRigElementKey Spine = Hierarchy->AddElement(ERigElementType::Bone, FName(TEXT("spine")), {Root}, FTransform(FVector(0.0, 0.0, 2.0)));
	const FRigElementKey Space = Hierarchy->AddElement(ERigElementType::Null, FName(TEXT("space")), {Root, Spine}, FTransform(FVector(1.0, 0.0, 0.0)));
	Hierarchy->AddElement(ERigElementType::Curve, FName(TEXT("blink")), {}, FTransform());
	ASSERT_TRUE(Hierarchy->SetParentWeightArray(Space, {FRigElementWeight(), FRigElementWeight()}, true, false));
	TArray<FRigElementWeight> Half = Hierarchy->GetParentWeightArray(Space, true);
	// Only the second parent differs from the default, so weights that were lost or swapped on
	// loading would change the text.
	Half[1].Location = 0.5f;
	ASSERT_TRUE(Hierarchy->SetParentWeightArray(Space, Half, true, false));
	// Moves the spine's current transform only: the expected text below still has it at 0,0,2.
	Hierarchy->SetTransform(Spine, FTransform(FVector(9.0, 9.0, 9.0)), false);
	const FString Before = Authored(*Hierarchy);
	EXPECT_EQ(Utf8(Before), "1:root t=0,0,1\n1:spine t=0,0,2 p=root@1\n2:space t=1,0,0 p=root@1 p=spine@0.5\n8:blink t=0,0,0");

	UPackage* Loaded = SaveUnloadAndLoad(Package, Hierarchy);
	ASSERT_NE(Loaded, nullptr);
	URigHierarchy* Read = FindObject<URigHierarchy>(Loaded, TEXT("Rig"));
	ASSERT_NE(Read, nullptr);
	// Before was captured as text ahead of the unload, so nothing here reads the old object.
	EXPECT_EQ(Utf8(Authored(*Read)), Utf8(Before));
}
