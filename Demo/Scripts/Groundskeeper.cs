using System;
using QuarnEngine;

// Works the active terrain through its terrain data and logs what it finds, so that a run
// can be checked against the terrain's description:
// - the heights of the samples in `samples` (x, y pairs) and, at the normalized points of
//   `probes` (x, z pairs), the interpolated height and the steepness;
// - a block of heights one sample past the heightmap's edge, whose engine exception it
//   catches;
// - the trees within `clearing` (normalized x, z, radius) removed, and the trees of
//   `plants` (normalized x, z, prototype triples) planted in their place;
// - the details of every layer cleared over `meadow` (x, y, width, height in detail cells)
//   and a stripe of `stripeLayer` painted over `stripe` at `stripeDensity`;
// - a bowl dug with SetHeights around the sample `crater` (x, y, radius in samples),
//   `craterDepth` (a fraction of the terrain's height) deep at its centre, and a ball
//   dropped on its slope; after `settleSeconds` the ball's lowest point so far and where
//   it is, and a ray down onto the crater's floor.
public class Groundskeeper : MonoBehaviour
{
    // The ball's layer, which the floor ray ignores.
    const int kBallLayer = 8;
    const float kBallRadius = 0.5f;

    public int[] samples = new int[0];
    public float[] probes = new float[0];
    public float[] clearing = new float[0];
    public float[] plants = new float[0];
    public int[] meadow = new int[0];
    public int[] stripe = new int[0];
    public int stripeLayer;
    public int stripeDensity = 4;
    public int[] crater = new int[0];
    public float craterDepth = 0.1f;
    // Where on the rim the ball starts, as a fraction of the crater's radius along +x.
    public float ballStart = 0.7f;
    public float settleSeconds = 2.0f;
    public bool quitWhenDone;

    Terrain terrain;
    TerrainData data;
    Rigidbody ball;
    float startTime;
    float lowest = float.MaxValue;
    bool done;

    static string F(float value)
    {
        return value.ToString("R");
    }

    static string V(Vector3 v)
    {
        return F(v.x) + " " + F(v.y) + " " + F(v.z);
    }

    static void Say(string text)
    {
        Debug.Log("Groundskeeper: " + text);
    }

    void Start()
    {
        startTime = Time.time;
        terrain = Terrain.activeTerrain;
        if (terrain == null || terrain.terrainData == null)
        {
            Say("no terrain");
            done = true;
            return;
        }
        data = terrain.terrainData;
        Say("terrain " + data.name + " " + data.heightmapWidth + " x " + data.heightmapHeight + " size " + V(data.size) +
            " at " + V(terrain.transform.position));
        Survey();
        ReachPastTheEdge();
        Replant();
        PaintStripe();
        DigCrater();
    }

    void Survey()
    {
        for (int i = 0; i + 1 < samples.Length; i += 2)
            Say("height " + samples[i] + " " + samples[i + 1] + " " + F(data.GetHeight(samples[i], samples[i + 1])));
        for (int i = 0; i + 1 < probes.Length; i += 2)
            Say("probe " + F(probes[i]) + " " + F(probes[i + 1]) + " height " +
                F(data.GetInterpolatedHeight(probes[i], probes[i + 1])) + " steepness " +
                F(data.GetSteepness(probes[i], probes[i + 1])));
    }

    void ReachPastTheEdge()
    {
        int width = data.heightmapWidth;
        float[,] row = data.GetHeights(0, 0, width, 1);
        Say("a row of " + row.GetLength(1) + " heights");
        try
        {
            data.GetHeights(1, 0, width, 1);
            Say("no exception one sample past the edge");
        }
        catch (QuarnException refusal)
        {
            Say("refused one sample past the edge: " + refusal.Message);
        }
    }

    void Replant()
    {
        int before = data.treeInstances.Length;
        if (clearing.Length >= 3)
            data.RemoveTrees(new Vector2(clearing[0], clearing[1]), clearing[2], -1);
        int removed = before - data.treeInstances.Length;
        for (int i = 0; i + 2 < plants.Length; i += 3)
        {
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(plants[i], 0, plants[i + 1]);
            tree.widthScale = 1;
            tree.heightScale = 1;
            tree.color = new Color32(255, 255, 255, 255);
            tree.lightmapColor = new Color32(255, 255, 255, 255);
            tree.index = (int)plants[i + 2];
            data.AddTree(ref tree);
        }
        Say("trees " + before + " removed " + removed + " now " + data.treeInstances.Length);
        foreach (TreeInstance tree in data.treeInstances)
        {
            if (IsPlanted(tree))
                Say("planted " + tree.index + " " + V(tree.position));
        }
    }

    bool IsPlanted(TreeInstance tree)
    {
        for (int i = 0; i + 2 < plants.Length; i += 3)
        {
            if (tree.position.x == plants[i] && tree.position.z == plants[i + 1] && tree.index == (int)plants[i + 2])
                return true;
        }
        return false;
    }

    void PaintStripe()
    {
        if (meadow.Length < 4 || stripe.Length < 4)
            return;
        int layers = data.detailPrototypes.Length;
        int[,] bare = new int[meadow[3], meadow[2]];
        for (int layer = 0; layer < layers; ++layer)
            data.SetDetailLayer(meadow[0], meadow[1], layer, bare);
        int[,] grass = new int[stripe[3], stripe[2]];
        for (int y = 0; y < stripe[3]; ++y)
            for (int x = 0; x < stripe[2]; ++x)
                grass[y, x] = stripeDensity;
        data.SetDetailLayer(stripe[0], stripe[1], stripeLayer, grass);
        // Read back over the meadow: the stripe's cells hold the density, the rest nothing.
        int total = 0;
        for (int layer = 0; layer < layers; ++layer)
        {
            int[,] cells = data.GetDetailLayer(meadow[0], meadow[1], meadow[2], meadow[3], layer);
            foreach (int cell in cells)
                total += cell;
        }
        Say("meadow " + layers + " layers, stripe of layer " + stripeLayer + " density " + stripeDensity +
            ", details over the meadow " + total);
    }

    void DigCrater()
    {
        if (crater.Length < 3)
            return;
        int cx = crater[0], cy = crater[1], radius = crater[2];
        int side = 2 * radius + 1;
        float before = data.GetHeight(cx, cy);
        float[,] block = data.GetHeights(cx - radius, cy - radius, side, side);
        float r2 = radius * radius;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                float dx = x - radius, dy = y - radius;
                float d2 = dx * dx + dy * dy;
                if (d2 < r2)
                    block[y, x] -= craterDepth * (1 - d2 / r2);
            }
        data.SetHeights(cx - radius, cy - radius, block);
        Say("crater " + cx + " " + cy + " before " + F(before) + " after " + F(data.GetHeight(cx, cy)));

        // The ball starts on the crater's slope, a little above the ground.
        Vector3 scale = data.heightmapScale;
        Vector3 origin = terrain.transform.position;
        Vector3 start = origin + new Vector3((cx + ballStart * radius) * scale.x, 0, cy * scale.z);
        start.y = origin.y + terrain.SampleHeight(start) + kBallRadius + 0.05f;
        GameObject shape = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        shape.name = "Crater Ball";
        shape.layer = kBallLayer;
        shape.transform.position = start;
        ball = (Rigidbody)shape.AddComponent("Rigidbody");
        Say("ball dropped at " + V(start));
    }

    void FixedUpdate()
    {
        if (ball != null)
            lowest = Math.Min(lowest, ball.position.y);
    }

    void Update()
    {
        if (done || Time.time - startTime < settleSeconds)
            return;
        done = true;
        if (ball != null)
        {
            Say("ball lowest " + F(lowest) + " now " + V(ball.position));
            Vector3 scale = data.heightmapScale;
            Vector3 above = terrain.transform.position +
                            new Vector3(crater[0] * scale.x, data.size.y + 10, crater[1] * scale.z);
            RaycastHit hit;
            if (Physics.Raycast(above, new Vector3(0, -1, 0), out hit, 1000, ~(1 << kBallLayer)))
                Say("floor " + V(hit.point) + " collider " + hit.collider.name);
            else
                Say("floor missed from " + V(above));
        }
        Say("done");
        if (quitWhenDone)
            Application.Quit();
    }
}
