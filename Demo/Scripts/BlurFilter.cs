using QuarnEngine;

// An image filter of the camera it sits on: each pixel the mean of four diagonal
// neighbours a texel away.
public class BlurFilter : MonoBehaviour
{
    public Material blur;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        Graphics.BlitMultiTap(source, destination, blur, new Vector2(-1, -1), new Vector2(1, -1), new Vector2(-1, 1),
                              new Vector2(1, 1));
    }
}
