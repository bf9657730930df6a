/*
 * Checks the editor's decisions on what a mod project may do with table rows, whole assets,
 * reimports and sockets, and how the record behind such a decision is found. The tests create
 * assets through a shared fixture, publish records into its Contract, and then change flags on the
 * live record to see the answer turn. Assets under /QV_Hello have no record and count as the
 * project's own. Resetting the read-only registry with true makes the decisions refuse even those,
 * so each test that does it does it last.
 */
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "CoreTestStrings.h"
#include "QuorvelPolicyTestTypes.h"
#include "QuorvelPolicyRecords.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"
#include "QuorvelSocketPatch.h"

#include "Engine/DataTable.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "Materials/MaterialInterface.h"
#include "UObject/ObjectHookSlots.h"

namespace
{
	using QuorvelAssetDecisions = FQuorvelProtectionFixture;
	using namespace QuorvelAssetPolicy;

	using QuorvelPolicyRecords::AddField;
	using QuorvelPolicyRecords::Socket;
}

// Which rows belong to the host is read from the recorded field paths, such as Rows.Sword.Damage.
// The test puts no rows into the table itself, so Axe is an own row simply because no path names
// it.
TEST_F(QuorvelAssetDecisions, HostRowsKeepTheirPlaceAndTheirCellsFollowTheirRecords)
{
	UDataTable* Table = MakeAsset<UDataTable>(TEXT("/Game/Data/DT_Items"), TEXT("DT_Items"));
	FQuorvelAssetInfo& Record = Publish(TEXT("/Game/Data/DT_Items"), UDataTable::StaticClass()->GetPathName(), true, true);
	// The first flag makes the field visible, the second editable. Rows stands for the row list as
	// a whole and is the first entry of Fields, which the later part of this test depends on.
	AddField(Record, TEXT("Rows"), true, true);
	AddField(Record, TEXT("Rows.Sword.Damage"), true, false);
	AddField(Record, TEXT("Rows.Sword.Price"), true, true);
	AddField(Record, TEXT("Rows.Shield.Secret"), false, false);
	// An empty Field asks about the whole row, and bStructural asks about adding, removing, moving
	// or renaming it. With bForRead set, visibility decides and not editability.
	struct FCase
	{
		const char* Name;
		const TCHAR* Row;
		const TCHAR* Field;
		bool bStructural;
		bool bForRead;
		bool bAllowed;
	};
	// A whole row is as strict as its strictest cell. Sword has an open Price but a locked Damage,
	// so changing the row is refused, while reading it is allowed because both cells are visible.
	// Shield has a hidden cell, so even reading the row is refused.
	const FCase Cases[] = {
		{"remove, move or rename a host row", TEXT("Sword"), TEXT(""), true, false, false},
		{"the same in another case", TEXT("sWORD"), TEXT(""), true, false, false},
		{"add an own row", TEXT("Axe"), TEXT(""), true, false, true},
		{"edit an own row's cell", TEXT("Axe"), TEXT("Damage"), false, false, true},
		{"edit a locked host cell", TEXT("Sword"), TEXT("Damage"), false, false, false},
		{"edit an open host cell", TEXT("Sword"), TEXT("Price"), false, false, true},
		{"change a host row with a locked cell", TEXT("Sword"), TEXT(""), false, false, false},
		{"read that row", TEXT("Sword"), TEXT(""), false, true, true},
		{"read a hidden cell", TEXT("Shield"), TEXT("Secret"), false, true, false},
		{"read a public locked cell", TEXT("Sword"), TEXT("Damage"), false, true, true},
		{"read a row with a hidden cell", TEXT("Shield"), TEXT(""), false, true, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(CanEditTableRow(*Contract, Table, Case.Row, Case.Field, Case.bStructural, Case.bForRead), Case.bAllowed) << Case.Name;
	}
	// Locks the row list. The Price cell keeps its own open record, yet editing it is now refused
	// too, because the parent's lock reaches down to it; reading stays allowed.
	Record.Fields[0].bEditable = false;
	EXPECT_FALSE(CanEditTableRow(*Contract, Table, TEXT("Axe"), FString(), true, false)) << "a locked row list takes no row";
	EXPECT_FALSE(CanEditTableRow(*Contract, Table, TEXT("Sword"), TEXT("Price"), false, false));
	EXPECT_TRUE(CanEditTableRow(*Contract, Table, TEXT("Sword"), TEXT("Price"), false, true));

	UDataTable* Mine = MakeAsset<UDataTable>(TEXT("/QV_Hello/DT_Mine"), TEXT("DT_Mine"));
	// The same row name is free here, since host rows are looked up for the asset in question and
	// this one has no record.
	EXPECT_TRUE(CanEditTableRow(*Contract, Mine, TEXT("Sword"), FString(), true, false));
	FQuorvelReadOnlyPolicyRegistry::Get().Reset(true);
	EXPECT_FALSE(CanEditTableRow(*Contract, Mine, TEXT("Sword"), FString(), false, true));
}

TEST_F(QuorvelAssetDecisions, ModificationAndReimportNeedAnOpenRecordAndOpenDomains)
{
	UTexture2D* Texture = MakeAsset<UTexture2D>(TEXT("/Game/Art/T_Wall"), TEXT("T_Wall"));
	FQuorvelAssetInfo& Record = Publish(TEXT("/Game/Art/T_Wall"), UTexture2D::StaticClass()->GetPathName(), true, true);
	const FString Prefix = TEXT("QV2414: SDK reimport refused: /Game/Art/T_Wall.T_Wall :: ");
	// Starts with old text to show that a successful check clears the message instead of leaving
	// it for the caller to display.
	FString Error = TEXT("stale");
	EXPECT_TRUE(CanModifyAsset(*Contract, Texture));
	EXPECT_TRUE(CanReimportAsset(*Contract, Texture, Error));
	EXPECT_EQ(Error, FString());

	// Modifying the asset asks only for an open record; reimporting also asks for the fields it
	// would overwrite, here the pixels.
	AddField(Record, TEXT("$Semantic.Pixels"), true, false);
	EXPECT_FALSE(CanReimportAsset(*Contract, Texture, Error));
	EXPECT_EQ(Error, Prefix + TEXT("$Semantic.Pixels is read-only or undeclared"));
	Record.Fields[0].bEditable = true;
	// This locked record is added before the locked property, yet the message names the property:
	// graphs are not among the domains a texture reimport replaces, so their lock is passed over.
	AddField(Record, TEXT("$Semantic.Graphs"), true, false);
	AddField(Record, TEXT("FirstResourceMemMip"), true, false);
	EXPECT_FALSE(CanReimportAsset(*Contract, Texture, Error));
	EXPECT_EQ(Error, Prefix + TEXT("FirstResourceMemMip is read-only")) << "semantic records count only for the replaced domains";

	// The locked property is still there, but the reason is now the asset itself, so the record's
	// own flag is tested before its fields.
	Record.bEditable = false;
	EXPECT_FALSE(CanModifyAsset(*Contract, Texture));
	EXPECT_FALSE(CanReimportAsset(*Contract, Texture, Error));
	EXPECT_EQ(Error, Prefix + TEXT("asset is read-only"));

	// A null asset is a refusal with a message, using None in place of the path.
	EXPECT_FALSE(CanReimportAsset(*Contract, nullptr, Error));
	EXPECT_EQ(Error, TEXT("QV2414: SDK reimport refused: None :: source asset is unavailable"));
	UTexture2D* Mine = MakeAsset<UTexture2D>(TEXT("/QV_Hello/T_Mine"), TEXT("T_Mine"));
	EXPECT_TRUE(CanReimportAsset(*Contract, Mine, Error));
	EXPECT_TRUE(CanModifyAsset(*Contract, Mine));

	FQuorvelReadOnlyPolicyRegistry::Get().Reset(true);
	EXPECT_FALSE(CanModifyAsset(*Contract, Mine));
	EXPECT_FALSE(CanReimportAsset(*Contract, Mine, Error));
	EXPECT_EQ(Error, TEXT("QV2414: SDK reimport refused: /QV_Hello/T_Mine.T_Mine :: automatic dependency is read-only or unavailable"));
}

TEST_F(QuorvelAssetDecisions, SocketsAreAddedBesideTheHostsAndOnlyTheAddedOnesChange)
{
	USkeletalMesh* Mesh = MakeAsset<USkeletalMesh>(TEXT("/Game/Chars/SK_Knight"), TEXT("SK_Knight"));
	// Added before the baseline is taken below, which makes Hand a host socket. Hip and hand come
	// after it and are missing from the baseline; moving a line across that point would change who
	// owns the socket.
	UObject* Hand = QuorvelSockets::Add(Mesh, Socket(TEXT("Hand")));
	// The mesh is visible but not editable. Permission to add sockets is a separate flag on the
	// record.
	FQuorvelAssetInfo& Record = Publish(TEXT("/Game/Chars/SK_Knight"), USkeletalMesh::StaticClass()->GetPathName(), true, false);
	Record.bAllowSocketAdditions = true;
	AddField(Record, TEXT("$Sockets"), true, false).BaselineValue = QuorvelSockets::Baseline(Mesh);
	UObject* Added = QuorvelSockets::Add(Mesh, Socket(TEXT("Hip")));
	UObject* SameName = QuorvelSockets::Add(Mesh, Socket(TEXT("hand")));
	ASSERT_TRUE(Hand && Added && SameName);

	EXPECT_TRUE(CanAddSocket(*Contract, Mesh)) << "additions do not need an editable mesh";
	EXPECT_TRUE(CanModifySocket(*Contract, Added));
	EXPECT_FALSE(CanModifySocket(*Contract, Hand));
	EXPECT_FALSE(CanModifySocket(*Contract, SameName)) << "a host name in another case";
	EXPECT_FALSE(CanModifySocket(*Contract, Mesh)) << "no socket";
	EXPECT_FALSE(CanModifySocket(*Contract, nullptr));

	// Removes the baseline together with the other fields. Adding still works because it depends
	// on the flag alone, but host sockets can no longer be told from added ones, so changes are
	// refused.
	Record.Fields.Reset();
	EXPECT_TRUE(CanAddSocket(*Contract, Mesh));
	EXPECT_FALSE(CanModifySocket(*Contract, Added)) << "without a baseline no socket of a governed mesh changes";
	Record.bAllowSocketAdditions = false;
	EXPECT_FALSE(CanAddSocket(*Contract, Mesh));

	// An own asset is not enough: its class must be able to hold sockets.
	EXPECT_FALSE(CanAddSocket(*Contract, MakeAsset<UQuorvelPolicyTestAsset>(TEXT("/QV_Hello/DA_NoSockets"), TEXT("DA_NoSockets"))));
	UStaticMesh* MineMesh = MakeAsset<UStaticMesh>(TEXT("/QV_Hello/SM_Mine"), TEXT("SM_Mine"));
	EXPECT_TRUE(CanAddSocket(*Contract, MineMesh));
	EXPECT_TRUE(CanModifySocket(*Contract, QuorvelSockets::Add(MineMesh, Socket(TEXT("Top")))));
	FQuorvelReadOnlyPolicyRegistry::Get().Reset(true);
	EXPECT_FALSE(CanAddSocket(*Contract, MineMesh));
}

// Passes over many records look packages up through an index: it gives the same first record as
// the search through the Contract, for its own Contract only and only while it lives.
TEST_F(QuorvelAssetDecisions, ARecordIndexAnswersAsTheContractSearchDoes)
{
	const FString World = TEXT("/Script/Engine.World");
	const FString Table = UDataTable::StaticClass()->GetPathName();
	// The order of publishing fixes the positions expected below, 0 to 3. Arena appears three
	// times: once as a world, then twice as a table, the last time in another case.
	Publish(TEXT("/Game/Maps/Arena"), World, true, false);
	Publish(TEXT("/Game/Maps/Arena"), Table, true, true);
	Publish(TEXT("/game/maps/ARENA"), Table, false, false);
	Publish(TEXT("/Game/Data/DT_Items"), Table, true, true);
	UQuorvelContract* Other = NewObject<UQuorvelContract>();
	Other->AssetPolicies.AddDefaulted_GetRef().PackagePath = TEXT("/Game/Data/DT_Items");
	struct FCase
	{
		const TCHAR* Package;
		const TCHAR* ClassPath;
		int32 Expected;
	};
	// Without a class the first record of the package wins, position 0 for Arena. With the table
	// class it is 1 and not the later duplicate at 2. Package names are compared without case, and
	// a class that no record has finds nothing.
	const FCase Cases[] = {
		{TEXT("/Game/Maps/Arena"), nullptr, 0},
		{TEXT("/GAME/MAPS/arena"), *Table, 1},
		{TEXT("/Game/Maps/Arena"), TEXT("/Script/Engine.Other"), INDEX_NONE},
		{TEXT("/Game/Data/DT_Items"), nullptr, 3},
		{TEXT("/Game/Data/DT_Missing"), nullptr, INDEX_NONE},
	};
	// Turns a record pointer into its position in the Contract's array, so that two duplicates can
	// be told apart in a failure message.
	const auto Position = [this](const FQuorvelAssetInfo* Record) { return Record != nullptr ? static_cast<int32>(Record - Contract->AssetPolicies.GetData()) : INDEX_NONE; };
	for (const FCase& Case : Cases)
	{
		// Runs before the index below exists, so this is the plain search; the same question is
		// then asked again through the index.
		const int32 Searched = Position(FindContractRecord(*Contract, Case.Package, Case.ClassPath));
		EXPECT_EQ(Searched, Case.Expected) << ToDisplay(Case.Package);
		const FRecordIndexScope Index(*Contract);
		EXPECT_EQ(Position(FindContractRecord(*Contract, Case.Package, Case.ClassPath)), Searched) << ToDisplay(Case.Package);
		// The index of the first Contract is still active here. Answering from it would return a
		// record of the wrong Contract.
		EXPECT_EQ(FindContractRecord(*Other, Case.Package), Case.Expected == 3 ? &Other->AssetPolicies[0] : nullptr) << "another Contract is searched";
	}
	{
		const FRecordIndexScope Index(*Contract);
		{
			const FRecordIndexScope Inner(*Other);
			EXPECT_EQ(FindContractRecord(*Other, TEXT("/Game/Data/DT_Items")), &Other->AssetPolicies[0]);
		}
		EXPECT_EQ(FRecordIndexScope::Current(), &Index) << "an inner index gives the outer one back";
	}
	EXPECT_EQ(FRecordIndexScope::Current(), nullptr);
}
