/*
 * Sets the editor-only preview mesh, calling Modify beforehand when asked.
 */
#include "Animation/AnimationAsset.h"

void UAnimationAsset::SetPreviewMesh(USkeletalMesh* PreviewMesh, bool bMarkAsDirty)
{
	if (bMarkAsDirty)
	{
		Modify();
	}
#if WITH_EDITORONLY_DATA
	PreviewSkeletalMesh = PreviewMesh;
#endif
}
