using QuarnEngine;

// An image filter of the camera it sits on: the camera's picture turned grey.
public class GreyFilter : MonoBehaviour
{
    public Material grey;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        Graphics.Blit(source, destination, grey);
    }
}
