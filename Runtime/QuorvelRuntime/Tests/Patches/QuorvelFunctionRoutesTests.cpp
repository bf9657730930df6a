/*
 * Checks that the function bodies and property defaults a Mod lays over a host class take effect
 * by load order, and that removing them puts the class back. A fixture supplies a host class, its
 * parent and the patches; a test applies patches for an owning subsystem under a Mod id and
 * position, then calls the functions natively and from bytecode and compares results with
 * snapshots taken earlier. Routes change classes and a registry shared by the whole process, so a
 * test has to take its owners' entries out again. The last two tests add worlds and actors for
 * replacements that keep state.
 */
#include "QuorvelFunctionPatches.h"

#include "QuorvelFunctionPatch.h"
#include "Patches/QuorvelFunctionRoutes.h"
#include "QuorvelFunctionPatchFixture.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelTestSupport.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"
#include "Packages/QuorvelFunctionPatchTexts.h"

#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "Logging/LogCapture.h"
#include "Misc/PackageName.h"
#include "UObject/GarbageCollection.h"
#include "UObject/MathStructs.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Messages = QuorvelFunctionPatchMessages;

namespace
{
	// What a host function is outside its route: flags, native entry and event-graph reference.
	struct FFunctionState
	{
		EFunctionFlags Flags;
		FNativeFuncPtr Native;
		// Compared by address only; the snapshot does not keep the function it points to alive.
		UFunction* EventGraph;

		// Copies the values at once, so a snapshot taken before a patch can still be compared
		// after the same function has been routed and restored.
		explicit FFunctionState(const UFunction* Function)
			: Flags(Function->FunctionFlags), Native(Function->GetNativeFunc()), EventGraph(Function->EventGraphFunction)
		{
		}
		bool operator==(const FFunctionState& Other) const { return Flags == Other.Flags && Native == Other.Native && EventGraph == Other.EventGraph; }
	};

	// The host package as the package writer saves it.
	std::vector<uint8> SavedHost(const FQuorvelFunctionPatchFixture& F, const FScopedTempDir& Temp)
	{
		UPackage* Package = F.Host->GetOutermost();
		UObject* Asset = F.Host->ClassGeneratedBy;
		// Each call with the same Temp overwrites this file, which is why the bytes are returned
		// rather than the path.
		const FString File = Temp / TEXT("Host.uasset");
		EXPECT_TRUE(UPackage::SavePackage(Package, Asset, RF_Standalone, *File));
		return ReadBytes(File);
	}

	// Passes the call through and turns the error into a std::string that gtest can print.
	// OutError is overwritten on success as well as on failure, so one variable can serve several
	// calls in a row.
	bool Apply(UQuorvelSubsystem* Owner, const TCHAR* ModId, int32 Order, const UQuorvelFunctionPatch* Patch, const UQuorvelContract* Contract,
		std::string* OutError = nullptr)
	{
		FString Error;
		const bool bOk = QuorvelFunctionPatches::Apply(Owner, ModId, Order, Patch, Contract, Error);
		if (OutError != nullptr)
		{
			*OutError = ToUtf8(Error);
		}
		return bOk;
	}

	// Reads Bonus from the class default object rather than from an instance, since that is where
	// a patch's default lands. The host class must have an int32 property of this name.
	int32 DefaultBonus(const FQuorvelFunctionPatchFixture& F)
	{
		return *F.Host->FindPropertyByName(TEXT("Bonus"))->ContainerPtrToValuePtr<int32>(F.Host->GetDefaultObject());
	}

	// Adds a replacement value to a patch that has not been applied yet; the tests here fill in
	// the defaults first and call Apply afterwards. Path may name a struct member, such as
	// Offset.Z, and Signature is the type written as text.
	void AddDefault(UQuorvelFunctionPatch* Patch, const TCHAR* Path, const TCHAR* Signature, const TCHAR* Value)
	{
		FQuorvelDefaultReplacement& D = Patch->Defaults.AddDefaulted_GetRef();
		D.PropertyPath = Path;
		D.Signature = Signature;
		D.Value = Value;
	}

	// Counts the actors of Class, or of a class derived from it, in World. An actor already being
	// destroyed adds 0, so the count drops as soon as destruction starts and no garbage collection
	// is needed first.
	int32 LiveExecutors(UWorld* World, UClass* Class)
	{
		int32 Count = 0;
		for (TActorIterator<AActor> It(World, Class); It; ++It)
		{
			Count += It->IsActorBeingDestroyed() ? 0 : 1;
		}
		return Count;
	}

	// Removes whatever a test left routed, so the next test starts clean.
	struct FRouteCleanup
	{
		TArray<UQuorvelSubsystem*> Owners;
		// Runs even when a failed ASSERT leaves the test body early. Owners whose entries a test
		// has already removed are passed in again here, so RemoveOwner has to accept an owner with
		// nothing left.
		~FRouteCleanup()
		{
			for (UQuorvelSubsystem* Owner : Owners)
			{
				QuorvelFunctionPatches::RemoveOwner(Owner);
			}
		}
		// Creates an owner without a game instance and records it before the test can apply
		// anything to it, so a route cannot be left behind by an early return.
		UQuorvelSubsystem* Make()
		{
			UQuorvelSubsystem* Owner = NewObject<UQuorvelSubsystem>();
			Owners.Add(Owner);
			return Owner;
		}
	};
}

// Tells the bodies apart by their results: for the argument 5 the host's own Compute returns 5 and
// puts 3 in Out, while Mod A's returns 100 and puts 5 in Out. Mod B's returns 200.
TEST(QuorvelFunctionRoutes, TheWinningModServesCallsAndRemovalRestoresTheHostExactly)
{
	FScopedTempDir Temp;
	FRouteCleanup Cleanup;
	FQuorvelFunctionPatchFixture F(100, 1);
	UQuorvelFunctionPatch* PatchB = F.MakeModPatch(2, 200);
	UObject* Object = NewObject<UObject>(GetTransientPackage(), F.Host);
	UFunction* Compute = F.Host->FindFunctionByName(TEXT("Compute"));
	// These snapshots and the saved package must be taken before the first Apply; later they would
	// record the routed state. Greet is read from the parent because the host only inherits it at
	// this point.
	const FFunctionState ComputeBefore(Compute);
	const FFunctionState GreetBefore(F.Base->FindFunctionByName(TEXT("Greet")));
	const std::vector<uint8> Pristine = SavedHost(F, Temp);
	int32 Out = 0;
	ASSERT_EQ(F.CallCompute(Object, 5, Out), 5);
	EXPECT_EQ(Out, 3);

	UQuorvelSubsystem* Owner = Cleanup.Make();
	std::string Error;
	// Mod B goes in first but at position 1, and Mod A second at position 0. A winning below
	// therefore comes from the position and not from the time of the call.
	ASSERT_TRUE(Apply(Owner, TEXT("mod.b"), 1, PatchB, F.Contract, &Error)) << Error;
	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, F.Patch, F.Contract, &Error)) << Error;

	EXPECT_EQ(F.CallCompute(Object, 5, Out), 100) << "the lower load-order position wins";
	EXPECT_EQ(Out, 5);
	EXPECT_EQ(F.CallComputeFromScript(Object, 6, Out), 100) << "a call from bytecode is routed too";
	EXPECT_EQ(Out, 6) << "the out value reaches the caller's variable";
	EXPECT_EQ(F.CallGreet(Object), 100);
	ASSERT_NE(F.Host->FindFunctionByName(TEXT("Greet"))->GetOwnerClass(), F.Base) << "the inherited function got an override";
	EXPECT_EQ(F.CallGreet(NewObject<UObject>(GetTransientPackage(), F.Base)), 7) << "the parent class keeps its own";

	// The id was applied in lower case; removing it in upper case shows that Mod ids match without
	// regard to case.
	QuorvelFunctionPatches::RemoveMod(Owner, TEXT("MOD.A"));
	EXPECT_EQ(F.CallCompute(Object, 5, Out), 200) << "the remaining Mod wins";
	EXPECT_EQ(F.CallGreet(Object), 200);

	QuorvelFunctionPatches::RemoveMod(Owner, TEXT("mod.b"));
	// The Mods' bodies wrote Bonus on Object; a fresh object shows the host's own behaviour.
	Object = NewObject<UObject>(GetTransientPackage(), F.Host);
	EXPECT_EQ(F.CallCompute(Object, 5, Out), 5);
	EXPECT_EQ(Out, 3);
	EXPECT_EQ(F.CallGreet(Object), 7);
	EXPECT_TRUE(FFunctionState(Compute) == ComputeBefore);
	// FindFunctionByName falls back to the parent class, so getting the parent's Greet here means
	// that the host no longer has one of its own.
	EXPECT_EQ(F.Host->FindFunctionByName(TEXT("Greet"))->GetOwnerClass(), F.Base) << "the override left the class";
	EXPECT_TRUE(FFunctionState(F.Base->FindFunctionByName(TEXT("Greet"))) == GreetBefore);
	// Comparing the saved bytes also covers changes that the function snapshots do not look at,
	// such as a function left in the package or a changed default.
	EXPECT_EQ(SavedHost(F, Temp), Pristine) << "the host package saves as before";

	// Routing the inherited function again (before the collector ran) makes a fresh override.
	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, F.Patch, F.Contract, &Error)) << Error;
	EXPECT_EQ(F.CallGreet(Object), 100);
	QuorvelFunctionPatches::RemoveOwner(Owner);
	// Collecting now destroys overrides that nothing refers to any more. The call that follows
	// must still find the parent's Greet, so the class may not hold on to a removed one.
	CollectGarbage();
	EXPECT_EQ(F.CallGreet(NewObject<UObject>(GetTransientPackage(), F.Host)), 7);
}

// Takes its reference state with Mod A already applied. Mod B patches the same functions and adds
// a default, so its removal has to undo its own part without resetting A's.
TEST(QuorvelFunctionRoutes, RemovingOneModLeavesWhatTheOtherAloneGives)
{
	FScopedTempDir Temp;
	FRouteCleanup Cleanup;
	FQuorvelFunctionPatchFixture F(100, 1);
	UQuorvelFunctionPatch* PatchB = F.MakeModPatch(2, 200);
	AddDefault(PatchB, TEXT("Bonus"), TEXT("int32"), TEXT("40"));
	UQuorvelSubsystem* Owner = Cleanup.Make();

	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, F.Patch, F.Contract));
	const std::vector<uint8> WithA = SavedHost(F, Temp);
	const FFunctionState ComputeWithA(F.Host->FindFunctionByName(TEXT("Compute")));
	const FFunctionState GreetWithA(F.Host->FindFunctionByName(TEXT("Greet")));

	ASSERT_TRUE(Apply(Owner, TEXT("mod.b"), 1, PatchB, F.Contract));
	EXPECT_EQ(DefaultBonus(F), 40) << "B's default applies, nobody else changes it";
	QuorvelFunctionPatches::RemoveMod(Owner, TEXT("mod.b"));

	EXPECT_EQ(SavedHost(F, Temp), WithA);
	EXPECT_TRUE(FFunctionState(F.Host->FindFunctionByName(TEXT("Compute"))) == ComputeWithA);
	EXPECT_TRUE(FFunctionState(F.Host->FindFunctionByName(TEXT("Greet"))) == GreetWithA);
	// Mod A has no replacement for Bonus, so once B is gone the value falls from 40 back to the
	// baseline 3.
	EXPECT_EQ(DefaultBonus(F), 3);
}

// A child class inherits its parent's patched function, so the two routes affect each other. Four
// cases combine both load orders with both removal orders, and each removal is compared with what
// the remaining Mod gave when it was applied alone.
TEST(QuorvelFunctionRoutes, AParentAndAChildClassAreRoutedApartAndEachRemovalLeavesWhatTheOtherModGives)
{
	// What callers of Greet see: the results on a fresh child and parent object, whether the child
	// class has an override of its own, and the parent's function outside its route.
	struct FSeen
	{
		int32 Child;
		int32 Parent;
		bool bChildOverride;
		FFunctionState ParentGreet;
		bool operator==(const FSeen& Other) const
		{
			return Child == Other.Child && Parent == Other.Parent && bChildOverride == Other.bChildOverride && ParentGreet == Other.ParentGreet;
		}
	};
	struct FCase
	{
		const char* Name;
		bool bParentFirst;
		bool bRemoveParentFirst;
	};
	const FCase Cases[] = {
		{"parent's Mod first in load order, then the parent's removed", true, true},
		{"parent's Mod first in load order, then the child's removed", true, false},
		{"child's Mod first in load order, then the parent's removed", false, true},
		{"child's Mod first in load order, then the child's removed", false, false},
	};
	for (const FCase& Case : Cases)
	{
		FRouteCleanup Cleanup;
		FQuorvelFunctionPatchFixture F(100, 1);
		// The child's Greet writes Bonus, which the parent class does not have: run on a parent
		// object the VM would refuse it and return 0.
		UQuorvelFunctionPatch* ChildPatch = F.MakeModPatch(2, 100, true);
		UQuorvelFunctionPatch* ParentPatch = F.MakeBasePatch(3, 55);
		UQuorvelSubsystem* Owner = Cleanup.Make();
		// Being first means position 0 and the other Mod gets 1. The expected results do not
		// depend on this: a child object gets the child's patch even when the parent's Mod holds
		// position 0.
		const int32 ParentOrder = Case.bParentFirst ? 0 : 1;
		const int32 ChildOrder = Case.bParentFirst ? 1 : 0;
		// Makes new objects for every look, because the child's Greet writes Bonus on the object
		// it runs on and a reused one would carry that into the next result.
		auto See = [&F] {
			return FSeen{F.CallGreet(NewObject<UObject>(GetTransientPackage(), F.Host)), F.CallGreet(NewObject<UObject>(GetTransientPackage(), F.Base)),
				F.Host->FindFunctionByName(TEXT("Greet"))->GetOwnerClass() == F.Host, FFunctionState(F.Base->FindFunctionByName(TEXT("Greet")))};
		};
		auto ApplyChild = [&] { return Apply(Owner, TEXT("mod.child"), ChildOrder, ChildPatch, F.Contract); };
		auto ApplyParent = [&] { return Apply(Owner, TEXT("mod.parent"), ParentOrder, ParentPatch, F.Contract); };
		const FSeen Pristine = See();
		ASSERT_EQ(Pristine.Child, 7) << Case.Name;

		// What each Mod alone gives.
		ASSERT_TRUE(ApplyChild()) << Case.Name;
		const FSeen ChildAlone = See();
		// The child's Mod has to be out before the parent's is measured, or the second snapshot
		// would show both.
		QuorvelFunctionPatches::RemoveMod(Owner, TEXT("mod.child"));
		ASSERT_TRUE(ApplyParent()) << Case.Name;
		const FSeen ParentAlone = See();
		QuorvelFunctionPatches::RemoveMod(Owner, TEXT("mod.parent"));
		EXPECT_TRUE(See() == Pristine) << Case.Name;
		EXPECT_EQ(ChildAlone.Child, 100) << Case.Name;
		EXPECT_EQ(ChildAlone.Parent, 7) << Case.Name;
		EXPECT_EQ(ParentAlone.Child, 55) << Case.Name << ": the child inherits the parent's patch";
		EXPECT_EQ(ParentAlone.Parent, 55) << Case.Name;

		// Both, applied in load order.
		ASSERT_TRUE(Case.bParentFirst ? ApplyParent() : ApplyChild()) << Case.Name;
		ASSERT_TRUE(Case.bParentFirst ? ApplyChild() : ApplyParent()) << Case.Name;
		const FSeen Both = See();
		EXPECT_EQ(Both.Child, 100) << Case.Name << ": the child's own patch serves child objects";
		EXPECT_EQ(Both.Parent, 55) << Case.Name << ": the parent's patch serves parent objects";

		QuorvelFunctionPatches::RemoveMod(Owner, Case.bRemoveParentFirst ? TEXT("mod.parent") : TEXT("mod.child"));
		const FSeen Left = See();
		// With the parent's Mod removed, the child must return 100 and the parent its own 7; with
		// the child's Mod removed, both must return 55. The snapshots also compare the child's
		// override and the parent's function state.
		const FSeen& Expected = Case.bRemoveParentFirst ? ChildAlone : ParentAlone;
		EXPECT_TRUE(Left == Expected) << Case.Name << ": child " << Left.Child << " (" << Expected.Child << "), parent " << Left.Parent << " ("
									  << Expected.Parent << "), child override " << Left.bChildOverride << " (" << Expected.bChildOverride << ")";
		QuorvelFunctionPatches::RemoveMod(Owner, Case.bRemoveParentFirst ? TEXT("mod.child") : TEXT("mod.parent"));
		EXPECT_TRUE(See() == Pristine) << Case.Name;
	}
}

// Applying a Mod id that already has an entry must move that entry rather than add a second one.
TEST(QuorvelFunctionRoutes, ReapplyingAModReplacesItsEntry)
{
	FRouteCleanup Cleanup;
	FQuorvelFunctionPatchFixture F(100, 1);
	UQuorvelFunctionPatch* PatchB = F.MakeModPatch(2, 200);
	UQuorvelSubsystem* Owner = Cleanup.Make();
	UObject* Object = NewObject<UObject>(GetTransientPackage(), F.Host);
	int32 Out = 0;

	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, F.Patch, F.Contract));
	ASSERT_TRUE(Apply(Owner, TEXT("mod.b"), 1, PatchB, F.Contract));
	// Moves A from position 0 to 5. B at position 1 is now the lowest, so Compute returns 200.
	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 5, F.Patch, F.Contract));
	EXPECT_EQ(F.CallCompute(Object, 1, Out), 200) << "A's single entry moved behind B";
	// A second entry for A would make this count 3.
	EXPECT_EQ(QuorvelFunctionPatches::Conflicts(Owner)[0].ModIds.Num(), 2);

	// Equal orders go by Mod id, ignoring case.
	ASSERT_TRUE(Apply(Owner, TEXT("Mod.A"), 1, F.Patch, F.Contract));
	// Both Mods now hold position 1 and mod.a sorts before mod.b, so the result goes back to 100.
	EXPECT_EQ(F.CallCompute(Object, 1, Out), 100);
}

// Runs the same sequence over several property types, with baselines that could be mistaken for no
// recorded value at all, such as 0, an empty string or None.
TEST(QuorvelFunctionRoutes, DefaultsFollowTheWinnerAndComeBackWhole)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Path;
		const TCHAR* Signature;
		const TCHAR* ValueA;
		const TCHAR* ValueB;
		// Null keeps the value the fixture gives the property; any other text is imported before a
		// patch is applied.
		const TCHAR* Baseline;
	};
	// Zero, empty and None baselines must come back as well as any other value.
	const FCase Cases[] = {
		{"int", TEXT("Bonus"), TEXT("int32"), TEXT("10"), TEXT("20"), nullptr},
		{"zero", TEXT("Bonus"), TEXT("int32"), TEXT("10"), TEXT("20"), TEXT("0")},
		{"empty string", TEXT("Label"), TEXT("FString"), TEXT("\"a\""), TEXT("\"b\""), TEXT("\"\"")},
		{"None object", TEXT("Target"), TEXT("TObjectPtr<UObject>"), TEXT("/Engine/Transient"), TEXT("/Engine/Transient"), TEXT("None")},
		{"struct member", TEXT("Offset.Z"), TEXT("double"), TEXT("1.5"), TEXT("2.5"), TEXT("0.0")},
	};
	for (const FCase& Case : Cases)
	{
		FRouteCleanup Cleanup;
		FQuorvelFunctionPatchFixture F(100, 1);
		if (Case.Baseline != nullptr)
		{
			// Has to happen before the first Apply, because the value found at that moment is the
			// one that must come back at the end.
			QuorvelFunctionPatches::ImportDefault(F.Host, Case.Path, Case.Baseline);
		}
		void* Address = nullptr;
		// Resolved once and then read through the whole case, so the patches and their removal are
		// expected to write to this same address. For Offset.Z the property is the member and not
		// the struct around it.
		const FProperty* Property = QuorvelFunctionPatches::ResolveDefaultPath(F.Host, Case.Path, &Address);
		ASSERT_NE(Property, nullptr) << Case.Name;
		// Exporting to text gives one way to compare integers, strings, object references and
		// struct members.
		auto Current = [&] {
			FString Text;
			Property->ExportTextItem(Text, Address, nullptr, nullptr, 0);
			return ToUtf8(Text);
		};
		const std::string Before = Current();
		UQuorvelFunctionPatch* PatchB = F.MakeModPatch(2, 200);
		AddDefault(F.Patch, Case.Path, Case.Signature, Case.ValueA);
		AddDefault(PatchB, Case.Path, Case.Signature, Case.ValueB);
		UQuorvelSubsystem* Owner = Cleanup.Make();
		std::string Error;

		// In the int row the value goes from 3 to 20 with B, to 10 when A takes over, back to 20
		// when A is removed and to 3 when B is. The losing Mod's value therefore has to be kept
		// while another one is current.
		ASSERT_TRUE(Apply(Owner, TEXT("mod.b"), 1, PatchB, F.Contract, &Error)) << Case.Name << ": " << Error;
		const std::string ValueB = Current();
		ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, F.Patch, F.Contract, &Error)) << Case.Name << ": " << Error;
		const std::string ValueA = Current();
		QuorvelFunctionPatches::RemoveMod(Owner, TEXT("mod.a"));
		EXPECT_EQ(Current(), ValueB) << Case.Name << ": the next Mod's value is current";
		if (Case.ValueA != Case.ValueB)
		{
			EXPECT_NE(ValueA, ValueB) << Case.Name;
		}
		QuorvelFunctionPatches::RemoveMod(Owner, TEXT("mod.b"));
		EXPECT_EQ(Current(), Before) << Case.Name << ": the value before the first change is back";
	}
}

// Mods A and B share two functions and the Bonus default, which makes three rows for their owner.
TEST(QuorvelFunctionRoutes, ConflictsListTheOwnersModsInLoadOrderSortedByPath)
{
	FRouteCleanup Cleanup;
	FQuorvelFunctionPatchFixture F(100, 1);
	UQuorvelFunctionPatch* PatchB = F.MakeModPatch(2, 200);
	UQuorvelFunctionPatch* PatchC = F.MakeModPatch(3, 300);
	PatchC->Functions.RemoveAt(1);
	AddDefault(F.Patch, TEXT("Bonus"), TEXT("int32"), TEXT("1"));
	AddDefault(PatchB, TEXT("Bonus"), TEXT("int32"), TEXT("2"));
	UQuorvelSubsystem* Owner = Cleanup.Make();
	// Patches the same host for a different owner. Conflicts are reported per owner, so mod.c must
	// not appear in the first owner's rows, and with one Mod this owner has no rows.
	UQuorvelSubsystem* Other = Cleanup.Make();

	ASSERT_TRUE(Apply(Owner, TEXT("mod.b"), 1, PatchB, F.Contract));
	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, F.Patch, F.Contract));
	ASSERT_TRUE(Apply(Other, TEXT("mod.c"), 0, PatchC, F.Contract));

	const TArray<FQuorvelConflictInfo> Rows = QuorvelFunctionPatches::Conflicts(Owner);
	ASSERT_EQ(Rows.Num(), 3);
	const FString Class = F.Host->GetPathName();
	// A function's path has one colon before the name and a default's has two. The check of the
	// descriptions further down relies on this to tell the two kinds of row apart.
	const std::vector<std::pair<FString, const TCHAR*>> Expected = {
		{Class + TEXT(":Compute"), Messages::FunctionConflict},
		{Class + TEXT(":Greet"), Messages::FunctionConflict},
		{Class + TEXT("::Bonus"), Messages::DefaultConflict},
	};
	std::vector<std::string> Paths;
	for (const FQuorvelConflictInfo& Row : Rows)
	{
		Paths.push_back(ToUtf8(Row.PackagePath));
		EXPECT_EQ(ToUtf8(Row.WinningModId), "mod.a");
		ASSERT_EQ(Row.ModIds.Num(), 2) << "the other owner's Mod is not listed";
		EXPECT_EQ(ToUtf8(Row.ModIds[0]), "mod.a");
		EXPECT_EQ(ToUtf8(Row.ModIds[1]), "mod.b");
	}
	std::vector<std::string> ExpectedPaths;
	for (const auto& [Path, Description] : Expected)
	{
		ExpectedPaths.push_back(ToUtf8(Path));
	}
	// Sorts with the engine's comparison that ignores case, as the rows are expected to be. After
	// the shared class path a colon sorts before a letter, so ::Bonus comes first, then :Compute,
	// then :Greet.
	std::sort(ExpectedPaths.begin(), ExpectedPaths.end(), [](const std::string& A, const std::string& B) {
		return FString(UTF8_TO_TCHAR(A.c_str())).Compare(FString(UTF8_TO_TCHAR(B.c_str())), ESearchCase::IgnoreCase) < 0;
	});
	EXPECT_EQ(Paths, ExpectedPaths);
	for (const FQuorvelConflictInfo& Row : Rows)
	{
		const bool bDefault = Row.PackagePath.EndsWith(TEXT("::Bonus"));
		EXPECT_EQ(ToUtf8(Row.Description), ToUtf8(bDefault ? Messages::DefaultConflict : Messages::FunctionConflict));
	}
	EXPECT_EQ(QuorvelFunctionPatches::Conflicts(Other).Num(), 0) << "a single Mod is no conflict";
}

// An owner can be destroyed without having removed its Mods. Calls must then fall through to the
// host's own body, and a later removal must clear out what the owner left.
TEST(QuorvelFunctionRoutes, EntriesOfOwnersThatNoLongerExistAreSkippedAndRemoved)
{
	FRouteCleanup Cleanup;
	FQuorvelFunctionPatchFixture F(100, 1);
	UObject* Object = NewObject<UObject>(GetTransientPackage(), F.Host);
	int32 Out = 0;
	// Made without the cleanup helper, because the collector destroys this owner during the test
	// and its pointer must not be used afterwards.
	UQuorvelSubsystem* Gone = NewObject<UQuorvelSubsystem>();
	ASSERT_TRUE(Apply(Gone, TEXT("mod.a"), 0, F.Patch, F.Contract));
	EXPECT_EQ(F.CallCompute(Object, 4, Out), 100);

	// Keeps the object through the collection below, since it is called again afterwards. The root
	// reference is given back after that call.
	Object->AddToRoot();
	Gone->MarkAsGarbage();
	CollectGarbage();
	EXPECT_EQ(F.CallCompute(Object, 4, Out), 4) << "the baseline runs";
	Object->RemoveFromRoot();

	UQuorvelSubsystem* Owner = Cleanup.Make();
	// This owner has no entries of its own; removing it is enough to drop those of the destroyed
	// owner and the route with them.
	QuorvelFunctionPatches::RemoveOwner(Owner);
	// Functions that run script share one native entry. The parent's Greet was not routed, because
	// the host got an override instead, so it serves as the reference for that entry.
	EXPECT_EQ(F.Host->FindFunctionByName(TEXT("Compute"))->GetNativeFunc(), F.Base->FindFunctionByName(TEXT("Greet"))->GetNativeFunc())
		<< "the route is gone: Compute runs script again";
}

// The whole patch has to be checked before a route is set up, so a fault in a later function may
// not leave an earlier one patched.
TEST(QuorvelFunctionRoutes, ApplyRefusesBeforeChangingAnything)
{
	FRouteCleanup Cleanup;
	FQuorvelFunctionPatchFixture F(100, 1);
	UQuorvelSubsystem* Owner = Cleanup.Make();
	const FFunctionState Before(F.Host->FindFunctionByName(TEXT("Compute")));
	// Breaks the second entry and leaves the one for Compute valid. If functions were routed one
	// by one as they were checked, Compute's state would already differ by the time Greet is
	// refused.
	F.Patch->Functions[1].Signature = TEXT("Greet()");
	std::string Error;
	FScopedLogCapture Quiet;
	EXPECT_FALSE(Apply(Owner, TEXT("mod.a"), 0, F.Patch, F.Contract, &Error));
	EXPECT_EQ(Error, ToUtf8(FString(Messages::SignatureOrPermission) + F.Host->GetPathName() + TEXT(" :: Greet")));
	EXPECT_TRUE(FFunctionState(F.Host->FindFunctionByName(TEXT("Compute"))) == Before);
	EXPECT_FALSE(Apply(nullptr, TEXT("mod.a"), 0, F.Patch, F.Contract, &Error));
}

// The patched function belongs to a class shared by the whole process, so the choice between patch
// and host body has to be made for each call, from the world the object is in.
TEST(QuorvelFunctionRoutes, EachCallIsServedByTheModsOfItsWorldsGameInstance)
{
	// The settings object is shared with other tests, so the old value is kept and put back at the
	// end. It is switched off before the game instances create their subsystems.
	const bool bPreviousDiscover = GetDefault<UQuorvelSettings>()->bDiscoverOnStartup;
	GetMutableDefault<UQuorvelSettings>()->bDiscoverOnStartup = false;
	UEngine::CreateGlobalEngine();
	FQuorvelFunctionPatchFixture F(100, 1);
	auto NewGameInstance = [] {
		UGameInstance* GameInstance = NewObject<UGameInstance>(GetTransientPackage());
		// Nothing else here is relied on to keep the game instance alive; the matching
		// RemoveFromRoot comes after Shutdown.
		GameInstance->AddToRoot();
		GameInstance->InitializeStandalone();
		return GameInstance;
	};
	UGameInstance* Patched = NewGameInstance();
	UGameInstance* Plain = NewGameInstance();
	UQuorvelSubsystem* Owner = Patched->GetSubsystem<UQuorvelSubsystem>();
	ASSERT_NE(Owner, nullptr);
	ASSERT_TRUE(Apply(Owner, TEXT("mod.a"), 0, F.Patch, F.Contract));

	struct FCase
	{
		const char* Name;
		EWorldType::Type WorldType;
		UGameInstance* GameInstance;
		int32 Expected;
	};
	// 100 comes from the patch, and 9 is the argument handed back by the host's own body. The
	// editor row has the patching game instance and still expects 9, so the type of the world
	// counts too.
	const FCase Cases[] = {
		{"game world of the patching game instance", EWorldType::Game, Patched, 100},
		{"play-in-editor world of the patching game instance", EWorldType::PIE, Patched, 100},
		{"game world of another game instance", EWorldType::Game, Plain, 9},
		{"editor world", EWorldType::Editor, Patched, 9},
		{"world without a game instance", EWorldType::Game, nullptr, 9},
	};
	for (const FCase& Case : Cases)
	{
		UWorld* World = UWorld::CreateWorld(Case.WorldType, false);
		World->SetGameInstance(Case.GameInstance);
		// The world is the outer, which is how an object that is not an actor finds the world it
		// belongs to.
		UObject* Object = NewObject<UObject>(World, F.Host);
		int32 Out = 0;
		EXPECT_EQ(F.CallCompute(Object, 9, Out), Case.Expected) << Case.Name;
		EXPECT_EQ(F.CallComputeFromScript(Object, 9, Out), Case.Expected) << Case.Name << ", from bytecode";
		World->DestroyWorld(false);
	}
	// Without a world of its own, a call takes the engine's current game world; with none at all,
	// the Mods of owners that have no world serve it (neither game instance has a current world).
	UObject* Loose = NewObject<UObject>(GetTransientPackage(), F.Host);
	// A global of the process, so it is saved here and restored after the last call.
	UWorld* const SavedGlobalWorld = GWorld;
	int32 Out = 0;
	GWorld = nullptr;
	EXPECT_EQ(F.CallCompute(Loose, 9, Out), 100);
	// The object stays the same in both rounds; only the game instance of the current world
	// differs, and with it the result.
	for (const auto& [GameInstance, Expected] : {std::pair(Plain, 9), std::pair(Patched, 100)})
	{
		UWorld* World = UWorld::CreateWorld(EWorldType::Game, false);
		World->SetGameInstance(GameInstance);
		GWorld = World;
		EXPECT_EQ(F.CallCompute(Loose, 9, Out), Expected);
		// Cleared before the world is destroyed, so the global does not point at a world that is
		// gone.
		GWorld = nullptr;
		World->DestroyWorld(false);
	}
	GWorld = SavedGlobalWorld;

	Patched->Shutdown();
	Plain->Shutdown();
	// CallCompute is a script function without a route, so its native entry is the one Compute
	// must have again.
	EXPECT_EQ(F.Host->FindFunctionByName(TEXT("Compute"))->GetNativeFunc(), F.Host->FindFunctionByName(TEXT("CallCompute"))->GetNativeFunc())
		<< "the subsystem's end took its routes out";
	Patched->RemoveFromRoot();
	Plain->RemoveFromRoot();
	UEngine::DestroyGlobalEngine();
	GetMutableDefault<UQuorvelSettings>()->bDiscoverOnStartup = bPreviousDiscover;
}

// The stateful Compute returns the argument of the previous call on the same executor, 0 if there
// was none, and puts the current argument in Out. That makes it visible which executor served a
// call.
TEST(QuorvelFunctionRoutes, StatefulReplacementsRunOnOneExecutorPerHostUntilTheirWorldEnds)
{
	FQuorvelWorldFixture Fixture;
	// The host derives from an actor here, so that its instances can be spawned into a world.
	FQuorvelFunctionPatchFixture F(100, 1, AActor::StaticClass());
	// Changes the patch itself, so it has to come before Apply. Greet stays a plain replacement,
	// which the call on the first host relies on.
	F.MakeComputeStateful();
	UGameInstance* GameInstance = Fixture.NewGameInstance();
	UQuorvelSubsystem& Owner = FQuorvelWorldFixture::Subsystem(GameInstance);
	const FString ModId = TEXT("mod.a");
	FQuorvelWorldFixture::AddMod(Owner, ModId, EQuorvelState::Mounted).Manifest.bTranslationOnly = true;
	UWorld* World = Fixture.NewWorld(GameInstance);
	World->BeginPlay();
	std::string Error;
	ASSERT_TRUE(Apply(&Owner, *ModId, 0, F.Patch, F.Contract, &Error)) << Error;

	AActor* First = World->SpawnActor<AActor>(F.Host);
	AActor* Second = World->SpawnActor<AActor>(F.Host);
	int32 Out = 0;
	// On the first host the arguments 5, 6 and 7 return 0, 5 and 6. The second host starts again
	// at 0, where a shared executor would have returned 7.
	EXPECT_EQ(F.CallCompute(First, 5, Out), 0) << "a fresh executor";
	EXPECT_EQ(Out, 5);
	EXPECT_EQ(F.CallCompute(First, 6, Out), 5) << "the executor keeps its state between calls";
	EXPECT_EQ(F.CallComputeFromScript(First, 7, Out), 6) << "calls from bytecode reach the same executor";
	EXPECT_EQ(Out, 7);
	EXPECT_EQ(F.CallCompute(Second, 8, Out), 0) << "another host has an executor of its own";
	EXPECT_EQ(F.CallGreet(First), 100) << "the plain replacement of the same patch runs on the host";
	// One for each host that called Compute; the plain Greet added none.
	EXPECT_EQ(LiveExecutors(World, F.Executor), 2);

	// The world's end cancels the Mod's scope there: no executor serves its hosts any more.
	World->DestroyWorld(false);
	// Starts after the world is destroyed, so the single error counted below belongs to the call
	// and not to the teardown.
	FScopedLogCapture Log;
	// The route is still in place and returns 0, not the 9 that the host's own body would give.
	// Only removing the owner's entries brings that body back.
	EXPECT_EQ(F.CallCompute(First, 9, Out), 0) << "nothing ran";
	const FString Expected = FString::Printf(Messages::ExecutorUnavailableFormat, *F.Host->FindFunctionByName(TEXT("Compute"))->GetPathName(), *ModId);
	EXPECT_TRUE(Log.ContainsMessage(Expected)) << ToUtf8(Expected);
	EXPECT_EQ(Log.CountByVerbosity(ELogVerbosity::Error), 1);

	QuorvelFunctionPatches::RemoveOwner(&Owner);
	EXPECT_TRUE(FQuorvelFunctionRouteRegistry::Get().Executors.IsEmpty());
	EXPECT_EQ(F.CallCompute(First, 9, Out), 9) << "the host's own body again";
}

// Here the world stays alive, so the executor has to go because of the removal itself and not
// because its world ended.
TEST(QuorvelFunctionRoutes, RemovingAModCancelsAndDestroysItsExecutors)
{
	FQuorvelWorldFixture Fixture;
	FQuorvelFunctionPatchFixture F(100, 1, AActor::StaticClass());
	F.MakeComputeStateful();
	UGameInstance* GameInstance = Fixture.NewGameInstance();
	UQuorvelSubsystem& Owner = FQuorvelWorldFixture::Subsystem(GameInstance);
	FQuorvelWorldFixture::AddMod(Owner, TEXT("mod.a"), EQuorvelState::Mounted).Manifest.bTranslationOnly = true;
	UWorld* World = Fixture.NewWorld(GameInstance);
	World->BeginPlay();
	ASSERT_TRUE(Apply(&Owner, TEXT("mod.a"), 0, F.Patch, F.Contract));
	AActor* Host = World->SpawnActor<AActor>(F.Host);
	int32 Out = 0;
	F.CallCompute(Host, 5, Out);
	// Without a live executor at this point, the count of 0 after the removal would prove nothing.
	ASSERT_EQ(LiveExecutors(World, F.Executor), 1);

	QuorvelFunctionPatches::RemoveMod(&Owner, TEXT("MOD.A"));
	EXPECT_EQ(LiveExecutors(World, F.Executor), 0);
	EXPECT_TRUE(FQuorvelFunctionRouteRegistry::Get().Executors.IsEmpty());
	EXPECT_EQ(F.CallCompute(Host, 5, Out), 5) << "the host's own body again";
	// The same actor can show the baseline 3, because the stateful body ran on the executor and
	// left the host's own Bonus alone.
	EXPECT_EQ(Out, 3);
}
