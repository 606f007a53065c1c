using QuarnEngine;
using CustomPlugins;

// A game's scripts: they use the engine assembly and an assembly that only the custom
// assemblies of the script manager bring.
public class Player : MonoBehaviour
{
    public int lives = PluginDefaults.StartingLives();
}

[RequireComponent(typeof(Camera))]
public class Follower : MonoBehaviour
{
}

[RequireComponent(typeof(Collider), typeof(Camera))]
public class Shooter : Follower
{
}

public class GameSettings : ScriptableObject
{
}
