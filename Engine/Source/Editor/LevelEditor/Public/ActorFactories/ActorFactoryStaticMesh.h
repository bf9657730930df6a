#pragma once

#include "CoreMinimal.h"
#include "Math/Transform.h"

class AStaticMeshActor;
class UStaticMesh;
class UWorld;

// Places static meshes as actors.
class LEVELEDITOR_API FActorFactoryStaticMesh
{
public:
	// The material the engine's basic shapes ("/Engine/BasicShapes/...") get.
	static const TCHAR* const BasicShapeMaterialName;

	// Spawns an AStaticMeshActor showing Mesh in World's current level, with a new ActorGuid. A
	// basic shape also gets the basic shape material (found, or made in "/Engine/BasicShapes").
	static AStaticMeshActor* PlaceStaticMesh(UStaticMesh* Mesh, UWorld* World, const FTransform& Transform);
};
