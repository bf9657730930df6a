/*
 * Checks how the adapter registry picks an adapter for an asset and what it does with the caller's
 * domain list. A stand-alone mesh adapter that answers with its own domain shows whether a
 * registered adapter or the built-in one was asked. Registered adapters outlive a test unless
 * removed, so the test that adds one holds a scope object that unregisters it. The domain lists
 * start with old entries to prove that a call replaces or empties them.
 */
#include "Adapters/QuorvelAssetAdapterRegistry.h"
#include "QuorvelAdapterTestAssets.h"
#include "QuorvelAdapterTestTypes.h"

#include "Engine/StaticMesh.h"

#include <gtest/gtest.h>

using namespace QuorvelAdapterTests;

namespace
{
	// A custom adapter that supports every static mesh.
	class FMeshTestAdapter : public IQuorvelAssetAdapter
	{
	public:
		explicit FMeshTestAdapter(FName InName)
			: Name(InName)
		{
		}
		FName GetName() const override { return Name; }
		bool Supports(const UObject* Object) const override { return Object != nullptr && Object->IsA<UStaticMesh>(); }
		// Succeeds with no records, as these tests ask only for names and domains.
		bool Capture(UObject*, TArray<FQuorvelAssetFieldInfo>&, FString&) override { return true; }
		bool ReimportDomains(const UObject*, TArray<FString>& OutDomains) const override
		{
			// A domain the built-in mesh adapter does not name, so its presence proves that this
			// adapter answered.
			OutDomains.Add(TEXT("$Semantic.Custom"));
			return true;
		}
		FName Name;
	};

	// NAME_None stands for "no adapter found", which lets the tests compare names without handling
	// a null pointer.
	FName AdapterNameOf(const UObject* Asset)
	{
		const TSharedPtr<IQuorvelAssetAdapter, ESPMode::ThreadSafe> Adapter = QuorvelAssetAdapters::FindAdapter(Asset);
		return Adapter.IsValid() ? Adapter->GetName() : NAME_None;
	}

	// Removes what a test registered, even when it fails half way.
	struct FCustomAdapterScope
	{
		// Runs also when an ASSERT returns early from the test body, so a leftover "mesh" adapter
		// cannot answer in later tests.
		~FCustomAdapterScope()
		{
			QuorvelAssetAdapters::Unregister(TEXT("mesh"));
			QuorvelAssetAdapters::Unregister(TEXT("other"));
		}
	};
}

TEST(QuorvelAssetAdapterRegistry, BuiltInsKeepTableOrder)
{
	// The order matters as well as the names: the loop compares position by position, so a new or
	// moved built-in must be entered here at the same index.
	const TCHAR* const Expected[] = {TEXT("control-rig"), TEXT("animation"), TEXT("blueprint"), TEXT("mesh"), TEXT("material"), TEXT("audio"), TEXT("ai"),
		TEXT("sequencer"), TEXT("niagara"), TEXT("ik-retargeting"), TEXT("input"), TEXT("gameplay-abilities"), TEXT("data")};
	const TArray<FQuorvelAssetAdapterRef>& Registry = QuorvelAssetAdapters::Registry();
	// ASSERT rather than EXPECT, because the loop below would index past the end of a shorter
	// registry.
	ASSERT_EQ(Registry.Num(), 13);
	for (int32 Index = 0; Index < 13; ++Index)
	{
		EXPECT_EQ(Registry[Index]->GetName().ToString(), FString(Expected[Index])) << Index;
	}
	// Compares addresses, not contents: a second call must return the same array.
	EXPECT_EQ(&QuorvelAssetAdapters::Registry(), &Registry) << "created once";
}

TEST(QuorvelAssetAdapterRegistry, AdapterFollowsTheClassChain)
{
	EXPECT_EQ(AdapterNameOf(MakeAsset<UStaticMesh>(TEXT("SM_Rock"))), FName(TEXT("mesh")));
	EXPECT_EQ(AdapterNameOf(MakeAsset<UQuorvelCaptureTestData>(TEXT("DA_Loot"))), FName(TEXT("data"))) << "a parent class names the adapter";
	EXPECT_EQ(AdapterNameOf(MakeAsset<UQuorvelCaptureTestEmpty>(TEXT("Plain"))), NAME_None);
	EXPECT_EQ(AdapterNameOf(nullptr), NAME_None);
}

TEST(QuorvelAssetAdapterRegistry, CustomAdapterAnswersFirstUntilUnregistered)
{
	FCustomAdapterScope Scope;
	UStaticMesh* Mesh = MakeAsset<UStaticMesh>(TEXT("SM_Custom"));
	// A preset text shows that a successful Register leaves OutError alone.
	FString Error = TEXT("untouched");
	ASSERT_TRUE(QuorvelAssetAdapters::Register(MakeShared<FMeshTestAdapter, ESPMode::ThreadSafe>(TEXT("mesh")), Error)) << "a built-in name may be reused";
	EXPECT_EQ(Error, TEXT("untouched"));
	// The old entry must be gone afterwards; an adapter's domains replace the list and are not
	// added to it.
	TArray<FString> Domains = {TEXT("stale")};
	EXPECT_TRUE(QuorvelAssetAdapters::ReimportDomains(Mesh, Domains));
	EXPECT_EQ(Domains, TArray<FString>{TEXT("$Semantic.Custom")});

	struct FCase
	{
		FName Name;
	};
	// FName compares without regard to case, so "MESH" collides with the "mesh" registered above.
	// NAME_None is refused as unnamed, with the same text.
	const FCase Refused[] = {{TEXT("MESH")}, {NAME_None}};
	for (const FCase& Case : Refused)
	{
		FString RefusedError;
		EXPECT_FALSE(QuorvelAssetAdapters::Register(MakeShared<FMeshTestAdapter, ESPMode::ThreadSafe>(Case.Name), RefusedError)) << TCHAR_TO_UTF8(*Case.Name.ToString());
		EXPECT_EQ(RefusedError, TEXT("QV2410: duplicate or unnamed asset adapter"));
	}
	// Neither refused adapter may have been added.
	EXPECT_EQ(QuorvelAssetAdapters::CustomAdapters().Num(), 1);

	// Spelled differently from the registration on purpose; removal ignores case too.
	QuorvelAssetAdapters::Unregister(TEXT("Mesh"));
	EXPECT_EQ(QuorvelAssetAdapters::CustomAdapters().Num(), 0);
	EXPECT_FALSE(QuorvelAssetAdapters::ReimportDomains(Mesh, Domains)) << "the built-in mesh adapter names no reimport domain";
	EXPECT_TRUE(Domains.IsEmpty());
	// No custom "mesh" is left now, so this call could only hit the built-in of that name, which
	// must survive.
	QuorvelAssetAdapters::Unregister(TEXT("mesh"));
	EXPECT_EQ(QuorvelAssetAdapters::Registry().Num(), 13) << "built-ins are never removed";
	EXPECT_EQ(AdapterNameOf(Mesh), FName(TEXT("mesh")));
}

TEST(QuorvelAssetAdapterRegistry, UnsupportedAssetEmptiesTheDomainList)
{
	UQuorvelCaptureTestEmpty* Plain = MakeAsset<UQuorvelCaptureTestEmpty>(TEXT("Unsupported"));
	TArray<FString> Domains = {TEXT("$Semantic.Old")};
	EXPECT_FALSE(QuorvelAssetAdapters::ReimportDomains(Plain, Domains));
	EXPECT_TRUE(Domains.IsEmpty());
	// Filled again because the call before emptied it; otherwise the next check would pass without
	// proving anything.
	Domains = {TEXT("$Semantic.Old")};
	EXPECT_FALSE(QuorvelAssetAdapters::EditDomains(Plain, Plain, nullptr, Domains));
	EXPECT_TRUE(Domains.IsEmpty());
	Domains = {TEXT("$Semantic.Old")};
	UStaticMesh* Mesh = MakeAsset<UStaticMesh>(TEXT("SM_Edit"));
	EXPECT_FALSE(QuorvelAssetAdapters::EditDomains(Mesh, Mesh, nullptr, Domains)) << "the built-in edit rule is the interface default for now";
	EXPECT_TRUE(Domains.IsEmpty());
}

TEST(QuorvelAssetAdapterRegistry, DomainPathsBeginWithSemanticInAnyCase)
{
	struct FCase
	{
		const TCHAR* Path;
		bool bDomain;
	};
	// The prefix includes the dot: "$Semantic." alone is a domain path, while "$Semantic", one
	// character shorter, is not.
	const FCase Cases[] = {{TEXT("$Semantic.Geometry"), true}, {TEXT("$SEMANTIC.pixels"), true}, {TEXT("$Semantic."), true}, {TEXT("$Semantic"), false},
		{TEXT("Source.Width"), false}, {TEXT(""), false}};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelAssetAdapters::IsDomain(Case.Path), Case.bDomain) << TCHAR_TO_UTF8(Case.Path);
	}
}
