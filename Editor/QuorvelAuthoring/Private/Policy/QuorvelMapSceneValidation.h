#pragma once

#include "CoreMinimal.h"

class AActor;
class FProperty;
class UObject;
class UQuorvelContract;
class UStaticMesh;
class UWorld;
struct FBodyInstance;
struct FQuorvelAssetFieldInfo;
struct FQuorvelAssetInfo;

// Whether a host map's present scene may be saved against its published one. A scene without the
// grant keeps its identity text; a granted scene may move, rotate, scale and delete its actors; an
// actor the baseline does not know is new, and must be of a class open for instantiation, keep its
// class's protected members and keep its components as its template has them, apart from
// transforms, the published basic shapes and the body values the engine derives.
namespace QuorvelAssetPolicy
{
	inline constexpr const TCHAR* UnsupportedSceneSignature = TEXT("QV2325: unsupported map scene signature: ");
	inline constexpr const TCHAR* SceneReadOnly = TEXT("QV2325: map scene is read-only: ");
	inline constexpr const TCHAR* ClassNotInstantiable = TEXT("QV2325: map actor class is not open for instantiation: ");
	inline constexpr const TCHAR* NewActorProtectedMember = TEXT("QV2325: new scene actor changes a protected member: ");
	inline constexpr const TCHAR* ComponentWithoutTemplate = TEXT("QV2325: new scene component has no matching template: ");
	inline constexpr const TCHAR* ComponentOutsideTemplate = TEXT("QV2325: new scene component is not part of the authorized actor template: ");
	inline constexpr const TCHAR* NewActorProtectedComponentMember = TEXT("QV2325: new scene actor changes a protected component member: ");
	inline constexpr const TCHAR* WorldSettingsReplaced = TEXT("QV2325: protected World Settings were removed or replaced: ");
	inline constexpr const TCHAR* ProtectedSceneFieldChanged = TEXT("QV2325: scene change touches a protected actor/component member: ");
	inline constexpr const TCHAR* BasicShapeMaterial = TEXT("/Engine/BasicShapes/BasicShapeMaterial.BasicShapeMaterial");

	// The policy's "$MapScene" record, or null; whether the policy grants it. A granted scene's
	// identity text is never compared.
	const FQuorvelAssetFieldInfo* FindMapSceneRecord(const FQuorvelAssetInfo& Policy);
	bool IsMapSceneGranted(const FQuorvelAssetInfo& Policy, const FQuorvelAssetFieldInfo& Scene);
	// Current: a snapshot of World taken for this check, used instead of taking the scene again.
	bool ValidateMapScene(UWorld* World, const FQuorvelAssetInfo& Policy, const UQuorvelContract& Contract, FString& OutError, const FQuorvelAssetInfo* Current = nullptr);
	bool ValidateNewActorComponents(AActor* Actor, const UQuorvelContract& Contract, FString& OutError);
	bool CompareBodyInstance(const FBodyInstance& Actual, const FBodyInstance& Template, UStaticMesh* Mesh, FString& OutPropertyName);
	bool IsOwnTemplateComponentReference(const FProperty* Property, const AActor* Actor);
	bool IsAssetUsableInScene(const UQuorvelContract& Contract, const UObject* Asset);
	bool IsBasicShapeMesh(const FString& ObjectPath);
}
