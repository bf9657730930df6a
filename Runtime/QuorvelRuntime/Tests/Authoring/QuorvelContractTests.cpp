/*
 * Pins down the Contract asset and its records: the fields they declare, the access each field
 * gives, their defaults, and how a type is looked up by class path. The first tests read Unreal's
 * reflection data and compare it with written tables, so adding, moving or re-flagging a property
 * means changing a table as well. The later ones work on live objects, covering default values,
 * lookup while the type list changes, and copying or moving a record with its nested members.
 */
#include "QuorvelContract.h"

#include "QuorvelFiles.h"
#include "QuorvelTestSupport.h"

#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// "Name shown Category", "Name stored" or "Name edit Category" for each own property, in
	// declaration order: shown is visible and Blueprint read-only, edit is editable and Blueprint
	// read-write, stored has no editor or Blueprint access.
	std::vector<std::string> DescribeProperties(const UStruct* Struct)
	{
		std::vector<std::string> Out;
		// Inherited properties are left out, so the tables list what a type declares itself; the
		// iterator gives them in declaration order.
		for (TFieldIterator<FProperty> It(Struct, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			const FProperty* Property = *It;
			std::string Line = ToUtf8(Property->GetName());
			// Unreal marks a VisibleAnywhere property with both Edit and EditConst, so Edit alone
			// does not mean that a value can be changed in the editor.
			const bool bEdit = Property->HasAnyPropertyFlags(CPF_Edit);
			const bool bConst = Property->HasAnyPropertyFlags(CPF_EditConst);
			// BlueprintReadOnly also sets BlueprintVisible, and BlueprintReadWrite sets
			// BlueprintVisible alone. Both bits are needed to tell the two apart.
			const bool bVisible = Property->HasAnyPropertyFlags(CPF_BlueprintVisible);
			const bool bReadOnly = Property->HasAnyPropertyFlags(CPF_BlueprintReadOnly);
			// Neither editor nor Blueprint can see the field. No category is added, so the
			// expected text is just "Name stored".
			if (!bEdit && !bVisible)
			{
				Line += " stored";
			}
			else if (bEdit && bConst && bVisible && bReadOnly)
			{
				Line += " shown " + ToUtf8(Property->GetMetaData(TEXT("Category")));
			}
			else if (bEdit && !bConst && bVisible && !bReadOnly)
			{
				Line += " edit " + ToUtf8(Property->GetMetaData(TEXT("Category")));
			}
			else
			{
				// Any other pairing, such as editable but read-only in Blueprint, ends here. No
				// table expects "mixed", so such a property fails its record.
				Line += " mixed";
			}
			Out.push_back(Line);
		}
		return Out;
	}

	// One line for each property lets a failed comparison show which lines differ, where two long
	// lists would be hard to compare by eye.
	std::string Joined(const std::vector<std::string>& Lines)
	{
		std::string Out;
		for (const std::string& Line : Lines)
		{
			Out += Line + "\n";
		}
		return Out;
	}

	// Fills in just the path and the id; the other fields keep their defaults.
	FQuorvelTypeInfo TypeAt(const TCHAR* ClassPath, const TCHAR* StableId)
	{
		FQuorvelTypeInfo Type;
		Type.ClassPath = FSoftClassPath(ClassPath);
		Type.StableId = StableId;
		return Type;
	}
}

TEST(QuorvelContract, RecordsDeclareFieldsInOrderWithTheirAccess)
{
	// The bar separates a category from its subcategory in Unreal, so these fields appear under
	// Localization inside Quorvel.
	const std::string Localization = "Quorvel|Localization";
	struct FCase
	{
		const char* Name;
		// UStruct is the common base of classes and structs, so the Contract class and the plain
		// records can share one table.
		const UStruct* Struct;
		std::vector<std::string> Expected;
	};
	const std::vector<FCase> Cases = {
		{"Contract", UQuorvelContract::StaticClass(),
			{"FormatVersion shown Quorvel", "GameId shown Quorvel", "ApiVersion shown Quorvel", "ContractId shown Quorvel",
				"EngineVersion shown Quorvel", "CookProfile shown Quorvel", "AllowedAssetRoots shown Quorvel", "PublicAssetPackages shown Quorvel",
				"PublicMapPaths shown Quorvel", "AllowedScriptPackages shown Quorvel", "Types shown Quorvel", "AssetPolicies stored",
				"PublicAssetReferences stored", "AuthoringCapabilities shown Quorvel", "RuntimeCapabilityProofs stored",
				"LocalizationFormatVersion shown " + Localization, "LocalizationNativeCulture shown " + Localization,
				"PublicLocalizedTexts shown " + Localization, "bLocalizationCulturePermissions shown " + Localization,
				"PublicLocalizationCultures shown " + Localization}},
		{"TypeInfo", FQuorvelTypeInfo::StaticStruct(),
			{"StableId shown Quorvel", "ClassPath shown Quorvel", "ParentClassPath shown Quorvel", "Ancestors shown Quorvel",
				"SourceModId shown Quorvel", "bAbstract shown Quorvel", "bAllowInheritance shown Quorvel", "bAllowInstantiation shown Quorvel",
				"bAllowDerivedQueries shown Quorvel", "bAllowModDescendants shown Quorvel", "bAllowInstanceExposure shown Quorvel",
				"Members shown Quorvel"}},
		{"MemberInfo", FQuorvelMemberInfo::StaticStruct(),
			{"Name shown Quorvel", "DeclaringClass shown Quorvel", "Signature shown Quorvel", "Kind shown Quorvel", "Access shown Quorvel",
				"bCallable shown Quorvel", "bReadable shown Quorvel", "bWritable shown Quorvel", "bPublicAllowedByParent stored",
				"bEditableAllowedByParent stored", "bOverridable shown Quorvel", "Reason shown Quorvel"}},
		{"AssetInfo", FQuorvelAssetInfo::StaticStruct(),
			{"ObjectPath stored", "PackagePath stored", "ClassPath stored", "bPublic stored", "bEditable stored", "bAllowSocketAdditions stored",
				"Fields stored", "Events stored", "MapPackages stored", "MapSourcePackages stored", "MapSourceRoots stored"}},
		{"AssetFieldInfo", FQuorvelAssetFieldInfo::StaticStruct(),
			{"Path stored", "Signature stored", "OwnerClass stored", "MemberName stored", "BaselineValue stored", "bPublic stored",
				"bEditable stored"}},
		{"EventInfo", FQuorvelEventInfo::StaticStruct(),
			{"EventId stored", "NodeGuid stored", "GraphName stored", "DisplayName stored", "FunctionName stored", "ExecPin stored",
				"Signature stored", "EntrySignature stored", "Baseline stored", "SharedNodes stored", "bPublic stored", "bOverridable stored"}},
		{"EventNodeBaseline", FQuorvelEventNodeBaseline::StaticStruct(), {"NodeGuid stored", "Baseline stored"}},
		{"CapabilityInfo", FQuorvelCapabilityInfo::StaticStruct(),
			{"Id shown Quorvel", "RuntimeModules shown Quorvel", "EditorModules stored", "Plugins stored", "EditorPlugins stored",
				"AssetClasses stored", "ScriptPackages stored"}},
		{"CapabilityProofInfo", FQuorvelCapabilityProofInfo::StaticStruct(),
			{"Target stored", "ContractId stored", "PluginSourceSha256 stored", "ExecutableSha256 stored", "LinkedModules stored",
				"EnabledPlugins stored", "PluginEvidence stored"}},
		{"LocalizedTextInfo", FQuorvelLocalizedTextInfo::StaticStruct(),
			{"Namespace shown " + Localization, "Key shown " + Localization, "Source shown " + Localization, "SourceHash shown " + Localization,
				"LocalizedSources shown " + Localization}},
		{"ClassRule", FQuorvelClassRule::StaticStruct(),
			{"ClassPath edit Type", "StableId edit Type", "bExport edit Type", "bAllowInheritance edit Type", "bAllowInstantiation edit Type",
				"bAllowDerivedQueries edit Type", "bAllowModDescendants edit Type", "bAllowInstanceExposure edit Type",
				"bFollowBlueprintAccess edit Members", "Members edit Members"}},
		{"MemberOverride", FQuorvelMemberOverride::StaticStruct(),
			{"Name edit Quorvel", "Kind edit Quorvel", "Call edit Quorvel", "Read edit Quorvel", "Write edit Quorvel", "Override edit Quorvel"}},
		{"AssetRule", FQuorvelAssetRule::StaticStruct(),
			{"AssetPath edit Quorvel", "bPublic edit Quorvel", "bEditable edit Quorvel", "bAllowSocketAdditions edit Quorvel", "Fields edit Quorvel",
				"Events edit Quorvel"}},
		{"AssetFieldRule", FQuorvelAssetFieldRule::StaticStruct(), {"Path edit Quorvel", "bPublic edit Quorvel", "bEditable edit Quorvel"}},
		{"EventRule", FQuorvelEventRule::StaticStruct(), {"EventId edit Quorvel", "bPublic edit Quorvel", "bAllowOverride edit Quorvel"}},
	};
	for (const FCase& Case : Cases)
	{
		// Names, order and access are compared together. Swapping two properties fails the case
		// even if both keep their flags.
		EXPECT_EQ(Joined(DescribeProperties(Case.Struct)), Joined(Case.Expected)) << Case.Name;
	}
}

TEST(QuorvelContract, BlueprintTypesAreAllRecordsButTheProofAndNodeBaseline)
{
	struct FCase
	{
		const char* Name;
		// Structs and enums share UField as a base, which lets one table hold both.
		const UField* Type;
		bool bBlueprintType;
	};
	const FCase Cases[] = {
		{"TypeInfo", FQuorvelTypeInfo::StaticStruct(), true},
		{"MemberInfo", FQuorvelMemberInfo::StaticStruct(), true},
		{"AssetInfo", FQuorvelAssetInfo::StaticStruct(), true},
		{"AssetFieldInfo", FQuorvelAssetFieldInfo::StaticStruct(), true},
		{"EventInfo", FQuorvelEventInfo::StaticStruct(), true},
		{"CapabilityInfo", FQuorvelCapabilityInfo::StaticStruct(), true},
		{"LocalizedTextInfo", FQuorvelLocalizedTextInfo::StaticStruct(), true},
		{"ClassRule", FQuorvelClassRule::StaticStruct(), true},
		{"MemberOverride", FQuorvelMemberOverride::StaticStruct(), true},
		{"AssetRule", FQuorvelAssetRule::StaticStruct(), true},
		{"AssetFieldRule", FQuorvelAssetFieldRule::StaticStruct(), true},
		{"EventRule", FQuorvelEventRule::StaticStruct(), true},
		{"MemberKind", StaticEnum<EQuorvelMemberKind>(), true},
		{"Access", StaticEnum<EQuorvelAccess>(), true},
		{"Decision", StaticEnum<EQuorvelDecision>(), true},
		{"CapabilityProofInfo", FQuorvelCapabilityProofInfo::StaticStruct(), false},
		{"EventNodeBaseline", FQuorvelEventNodeBaseline::StaticStruct(), false},
	};
	for (const FCase& Case : Cases)
	{
		// Checked in both directions: a record marked false fails if it gains the BlueprintType
		// specifier, just as the others fail if they lose it.
		EXPECT_EQ(Case.Type->HasMetaData(TEXT("BlueprintType")), Case.bBlueprintType) << Case.Name;
	}
}

TEST(QuorvelContract, NewContractHasTheDefaults)
{
	const UQuorvelContract* Contract = NewObject<UQuorvelContract>();
	EXPECT_EQ(Contract->FormatVersion, 1);
	EXPECT_EQ(Contract->ApiVersion, 1);
	EXPECT_EQ(Contract->GameId, TEXT("game.unnamed"));
	// The default id must itself pass the id check, so a new Contract starts with a usable GameId.
	EXPECT_TRUE(QuorvelFiles::IsId(Contract->GameId));
	EXPECT_EQ(Contract->CookProfile, TEXT("Win64-Pak-InlineShaders-v1"));
	EXPECT_TRUE(Contract->ContractId.IsEmpty());
	EXPECT_TRUE(Contract->EngineVersion.IsEmpty());
	// A count can't be negative, so a sum of 0 proves that each of these lists is empty. On
	// failure the sum does not tell which list had entries.
	EXPECT_EQ(Contract->AllowedAssetRoots.Num() + Contract->PublicAssetPackages.Num() + Contract->PublicMapPaths.Num()
			+ Contract->AllowedScriptPackages.Num() + Contract->Types.Num() + Contract->AssetPolicies.Num()
			+ Contract->PublicAssetReferences.Num() + Contract->AuthoringCapabilities.Num() + Contract->RuntimeCapabilityProofs.Num()
			+ Contract->PublicLocalizedTexts.Num() + Contract->PublicLocalizationCultures.Num(),
		0);
	EXPECT_EQ(Contract->LocalizationFormatVersion, 0);
	EXPECT_TRUE(Contract->LocalizationNativeCulture.IsEmpty());
	EXPECT_FALSE(Contract->bLocalizationCulturePermissions);
}

TEST(QuorvelContract, RecordDefaultsFollowTheirRules)
{
	const FQuorvelMemberOverride Override;
	EXPECT_EQ(Override.Kind, EQuorvelMemberKind::Function);
	EXPECT_EQ(Override.Call, EQuorvelDecision::Follow);
	EXPECT_EQ(Override.Read, EQuorvelDecision::Follow);
	EXPECT_EQ(Override.Write, EQuorvelDecision::Follow);
	// Overriding differs from the other three decisions: call, read and write follow by default,
	// while override is denied until someone allows it.
	EXPECT_EQ(Override.Override, EQuorvelDecision::Deny);

	const FQuorvelClassRule ClassRule;
	EXPECT_TRUE(ClassRule.ClassPath.IsNull());
	EXPECT_TRUE(ClassRule.bAllowDerivedQueries);
	EXPECT_TRUE(ClassRule.bFollowBlueprintAccess);
	// Joined with "or", so a single flag that defaults to true fails the check. The two flags that
	// do start as true are checked above.
	EXPECT_FALSE(ClassRule.bExport || ClassRule.bAllowInheritance || ClassRule.bAllowInstantiation || ClassRule.bAllowModDescendants
		|| ClassRule.bAllowInstanceExposure);

	const FQuorvelMemberInfo Member;
	EXPECT_EQ(Member.Kind, EQuorvelMemberKind::Function);
	EXPECT_EQ(Member.Access, EQuorvelAccess::Private);
	// The two parent flags start as true and the member's own permissions as false, so a fresh
	// record grants nothing while nothing from the parent blocks it.
	EXPECT_TRUE(Member.bPublicAllowedByParent && Member.bEditableAllowedByParent);
	EXPECT_FALSE(Member.bCallable || Member.bReadable || Member.bWritable || Member.bOverridable);

	const FQuorvelTypeInfo Type;
	// bAllowDerivedQueries is false here but true in the class rule above: the rule and the record
	// have separate defaults.
	EXPECT_FALSE(Type.bAbstract || Type.bAllowInheritance || Type.bAllowInstantiation || Type.bAllowDerivedQueries || Type.bAllowModDescendants
		|| Type.bAllowInstanceExposure);

	const FQuorvelAssetInfo Asset;
	// The record starts as editable, whereas the asset rule further down starts as public but not
	// editable. Don't align one with the other.
	EXPECT_TRUE(Asset.bPublic && Asset.bEditable);
	EXPECT_FALSE(Asset.bAllowSocketAdditions);
	const FQuorvelAssetFieldInfo Field;
	EXPECT_TRUE(Field.bPublic && Field.bEditable);
	const FQuorvelEventInfo Event;
	EXPECT_TRUE(Event.bPublic);
	EXPECT_FALSE(Event.bOverridable);
	// A guid that was never set must be recognisable as unset.
	EXPECT_FALSE(FQuorvelEventNodeBaseline().NodeGuid.IsValid());

	const FQuorvelAssetRule AssetRule;
	EXPECT_TRUE(AssetRule.bPublic);
	EXPECT_FALSE(AssetRule.bEditable || AssetRule.bAllowSocketAdditions);
	const FQuorvelAssetFieldRule FieldRule;
	EXPECT_TRUE(FieldRule.bPublic && FieldRule.bEditable);
	const FQuorvelEventRule EventRule;
	EXPECT_TRUE(EventRule.bPublic);
	EXPECT_FALSE(EventRule.bAllowOverride);
}

TEST(QuorvelContract, FindTypeMatchesClassPathsIgnoringCaseAndTakesTheFirst)
{
	UQuorvelContract* Contract = NewObject<UQuorvelContract>();
	Contract->Types.Add(TypeAt(TEXT("/Script/Engine.Actor"), TEXT("actor.first")));
	// The stable id is written like a class path on purpose. A lookup that also compared ids would
	// find this entry for "/Script/Game.Hidden", which must give null.
	Contract->Types.Add(TypeAt(TEXT("/Script/Game.Door"), TEXT("/Script/Game.Hidden")));
	// The same path as the first entry in another case. It is never returned, because the earlier
	// entry wins.
	Contract->Types.Add(TypeAt(TEXT("/Script/ENGINE.ACTOR"), TEXT("actor.second")));

	struct FCase
	{
		const TCHAR* Query;
		// Null means that the lookup must find nothing.
		const TCHAR* ExpectedStableId;
	};
	const FCase Cases[] = {
		{TEXT("/Script/Engine.Actor"), TEXT("actor.first")},
		{TEXT("/script/engine.actor"), TEXT("actor.first")},
		{TEXT("/Script/Game.DOOR"), TEXT("/Script/Game.Hidden")},
		{TEXT("/Script/Game.PrivateActor"), nullptr},
		// Stable ids are never matched.
		{TEXT("/Script/Game.Hidden"), nullptr},
		{TEXT("actor.first"), nullptr},
		{TEXT("/Script/Engine.Actor "), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		const FQuorvelTypeInfo* Found = Contract->FindType(Case.Query);
		if (!Case.ExpectedStableId)
		{
			EXPECT_EQ(Found, nullptr) << ToDisplay(Case.Query);
			continue;
		}
		// ASSERT ends the test here, because the next line reads through the pointer.
		ASSERT_NE(Found, nullptr) << ToDisplay(Case.Query);
		EXPECT_EQ(Found->StableId, Case.ExpectedStableId) << ToDisplay(Case.Query);
	}
	// A Contract without types gives null as well.
	EXPECT_EQ(NewObject<UQuorvelContract>()->FindType(TEXT("/Script/Engine.Actor")), nullptr);
}

TEST(QuorvelContract, FindTypeFollowsTypesAsTheyChange)
{
	UQuorvelContract* Contract = NewObject<UQuorvelContract>();
	Contract->Types.Add(TypeAt(TEXT("/Script/Game.Door"), TEXT("door")));
	// One hit and one miss before any change. If the lookup remembered either answer, the cases
	// below would get a stale result.
	ASSERT_NE(Contract->FindType(TEXT("/Script/Game.Door")), nullptr);
	EXPECT_EQ(Contract->FindType(TEXT("/Script/Game.Gate")), nullptr);

	struct FCase
	{
		const char* Name;
		// The changes add up on one Contract, so the order of the cases matters. The ids go from
		// door to door, gate; then gate.first, door, gate; the rewrite keeps that order but moves
		// gate.first to another path; the removal drops gate; and the last case empties the list.
		TFunction<void(TArray<FQuorvelTypeInfo>&)> Change;
		const TCHAR* Query;
		const TCHAR* ExpectedStableId;
	};
	const FCase Cases[] = {
		{"a type added", [](TArray<FQuorvelTypeInfo>& Types) { Types.Add(TypeAt(TEXT("/Script/Game.Gate"), TEXT("gate"))); }, TEXT("/Script/Game.Gate"), TEXT("gate")},
		{"an earlier type of the same path inserted", [](TArray<FQuorvelTypeInfo>& Types) { Types.Insert(TypeAt(TEXT("/script/game.gate"), TEXT("gate.first")), 0); },
			TEXT("/Script/Game.Gate"), TEXT("gate.first")},
		{"the found type rewritten in place", [](TArray<FQuorvelTypeInfo>& Types) { Types[0].ClassPath = FSoftClassPath(TEXT("/Script/Game.Wall")); },
			TEXT("/Script/Game.Gate"), TEXT("gate")},
		{"a type removed", [](TArray<FQuorvelTypeInfo>& Types) { Types.RemoveAt(Types.Num() - 1); }, TEXT("/Script/Game.Gate"), nullptr},
		{"all types gone", [](TArray<FQuorvelTypeInfo>& Types) { Types.Empty(); }, TEXT("/Script/Game.Door"), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		// In the rewrite case the number of types stays at three and only a path changes, so
		// noticing a new count would not be enough. The search must pass over entry 0, now at
		// /Script/Game.Wall, and reach gate at the end.
		Case.Change(Contract->Types);
		// Looked up again in each round, since adding or removing entries can move the array and
		// leave an older pointer invalid.
		const FQuorvelTypeInfo* Found = Contract->FindType(Case.Query);
		if (!Case.ExpectedStableId)
		{
			EXPECT_EQ(Found, nullptr) << Case.Name;
			continue;
		}
		ASSERT_NE(Found, nullptr) << Case.Name;
		EXPECT_EQ(Found->StableId, Case.ExpectedStableId) << Case.Name;
	}
}

TEST(QuorvelContract, RecordsCopyEveryField)
{
	FQuorvelTypeInfo Type = TypeAt(TEXT("/Script/Game.Door"), TEXT("door"));
	Type.Ancestors = {TEXT("/Script/Engine.Actor"), TEXT("/Script/CoreUObject.Object")};
	// The values set here differ from the defaults, so a field lost in copying would fall back and
	// be noticed. That is why bPublicAllowedByParent, which starts as true, is set to false.
	Type.bAllowModDescendants = true;
	FQuorvelMemberInfo Member;
	Member.Name = TEXT("Open");
	Member.bCallable = true;
	Member.bPublicAllowedByParent = false;
	Type.Members.Add(Member);

	const FQuorvelTypeInfo Copy = Type;
	// The copy has to be made first, because moving may leave Type empty. Type is not read after
	// this line.
	FQuorvelTypeInfo Moved = MoveTemp(Type);
	// The cast gives both list entries the same pointer type; without it the type of the braced
	// list could not be deduced.
	for (const FQuorvelTypeInfo* Each : {&Copy, static_cast<const FQuorvelTypeInfo*>(&Moved)})
	{
		EXPECT_EQ(Each->ClassPath.ToString(), TEXT("/Script/Game.Door"));
		EXPECT_EQ(Each->Ancestors.Num(), 2);
		EXPECT_TRUE(Each->bAllowModDescendants);
		// Stops before Members[0] is read if the nested array did not come along.
		ASSERT_EQ(Each->Members.Num(), 1);
		EXPECT_EQ(Each->Members[0].Name, FName(TEXT("Open")));
		EXPECT_TRUE(Each->Members[0].bCallable);
		EXPECT_FALSE(Each->Members[0].bPublicAllowedByParent);
	}
}
