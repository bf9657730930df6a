#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "EditorTestFixture.h"
#include "QuorvelWorkspaceFixture.h"
#include "UObject/SoftObjectPath.h"

class AActor;
class UBlueprint;
class UClass;
class UPackage;
class UQuorvelContract;
class UWorld;
struct FQuorvelAssetInfo;
struct FQuorvelTypeInfo;

// The editor with the fixture workspace's settings and Contract in this process and the Mod
// "QV_Hello" active, for tests of the protection hooks and guards. The Contract starts without
// policies, types or capabilities; the read-only registry starts available and empty.
class FQuorvelProtectionFixture : public FEditorTestFixture
{
protected:
	static constexpr const TCHAR* ModRoot = TEXT("/QV_Hello/");

	void SetUp() override;
	void TearDown() override;

	// A new object of Class named Name in package PackageName, marked public and standalone.
	UObject* MakeAsset(const FString& PackageName, const FString& Name, UClass* Class) const;
	template <typename T>
	T* MakeAsset(const FString& PackageName, const FString& Name) const
	{
		return static_cast<T*>(MakeAsset(PackageName, Name, T::StaticClass()));
	}
	// An editor world in the package of that name, with an actor placed in it.
	UWorld* MakeMap(const FString& PackageName) const;
	AActor* PlaceActor(UWorld* World) const;
	// A node of Graph made as the editor makes one: Setup runs before the node gets its pins.
	template <typename T>
	static T* AddGraphNode(UEdGraph* Graph, TFunction<void(T&)> Setup)
	{
		FGraphNodeCreator<T> Creator(*Graph);
		T* Node = Creator.CreateNode();
		Setup(*Node);
		Creator.Finalize();
		return Node;
	}
	// A new compiled Blueprint of Parent named after its package, with one event graph page.
	UBlueprint* MakeBlueprint(const FString& PackageName, UClass* Parent) const;
	// The host Blueprint as the game publishes it: its class rule (nothing overridden) and a public,
	// editable record of its events and fields as they stand.
	FQuorvelAssetInfo& PublishHostBlueprint(UBlueprint* Host) const;
	// A Contract record for the package (class path, flags), appended in order.
	FQuorvelAssetInfo& Publish(const FString& PackageName, const FString& ClassPath, bool bPublic, bool bEditable) const;
	// A public record of the object's own snapshot taken under that grant, appended in order.
	FQuorvelAssetInfo& PublishSnapshot(UObject* Object, bool bEditable, bool bAllowSocketAdditions = false) const;
	// A Contract type for Class, open to instantiation, whose listed members are readable
	// properties and nothing more.
	FQuorvelTypeInfo& PublishInstantiable(UClass* Class, std::initializer_list<const TCHAR*> ReadableMembers) const;
	// The launcher's command line for an unattended editor (which skips the single-editor gate), so
	// that a module can be started in this process.
	void UseLauncherLine() const;
	// The settings name a Contract that does not exist.
	void LoseContract() const;
	// Marks the read-only registry as being replaced.
	static void ReplaceRegistry();

	FQuorvelWorkspaceFixture Workspace;
	UQuorvelContract* Contract = nullptr;

private:
	FSoftObjectPath PreviousContractAsset;
};
