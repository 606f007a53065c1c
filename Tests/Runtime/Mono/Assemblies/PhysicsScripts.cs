using System;
using System.Globalization;
using QuarnEngine;

namespace PhysicsScripts
{
    // The physics script API as a game's scripts use it; results come back as text.
    public static class Physical
    {
        static string N(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string V(Vector3 v)
        {
            return "(" + N(v.x) + "," + N(v.y) + "," + N(v.z) + ")";
        }

        // Values the physics kit computes, to one decimal.
        static string R(float value)
        {
            return value.ToString("0.0", CultureInfo.InvariantCulture);
        }

        static string R(Vector3 v)
        {
            return "(" + R(v.x) + "," + R(v.y) + "," + R(v.z) + ")";
        }

        static string Catch(Action action)
        {
            try
            {
                action();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name;
            }
            return "none";
        }

        static GameObject Place(string name, Vector3 position)
        {
            GameObject gameObject = new GameObject(name);
            gameObject.transform.position = position;
            return gameObject;
        }

        // The world settings: clamps, refusals and the property kept only for old scripts.
        public static string Settings()
        {
            string text = V(Physics.gravity);
            Physics.gravity = new Vector3(0, -20, 0);
            Physics.gravity = new Vector3(float.NaN, 0, 0);
            Physics.bounceThreshold = 3;
            Physics.sleepVelocity = 0.5f;
            Physics.sleepAngularVelocity = 0.25f;
            Physics.maxAngularVelocity = 9;
            Physics.minPenetrationForPenalty = 0.02f;
            Physics.solverIterationCount = 250;
            Physics.penetrationPenaltyForce = 5;
            text += " " + V(Physics.gravity) + " " + N(Physics.bounceThreshold) + " " + N(Physics.sleepVelocity) + " " +
                    N(Physics.sleepAngularVelocity) + " " + N(Physics.maxAngularVelocity) + " " +
                    N(Physics.minPenetrationForPenalty) + " " + Physics.solverIterationCount + " " +
                    N(Physics.penetrationPenaltyForce);
            Physics.gravity = new Vector3(0, -9.81f, 0);
            Physics.bounceThreshold = 2;
            Physics.sleepVelocity = 0.15f;
            Physics.sleepAngularVelocity = 0.14f;
            Physics.maxAngularVelocity = 7;
            Physics.minPenetrationForPenalty = 0.01f;
            Physics.solverIterationCount = 6;
            return text;
        }

        // A 1 x 2 x 3 box body of mass 6 with its properties set and read back.
        public static string Body()
        {
            GameObject gameObject = Place("Block", new Vector3(0, 10, 0));
            BoxCollider box = (BoxCollider)gameObject.AddComponent("BoxCollider");
            box.size = new Vector3(1, 2, 3);
            Rigidbody body = (Rigidbody)gameObject.AddComponent("Rigidbody");
            body.mass = 6;
            body.mass = -1;
            string text = N(body.mass) + " " + R(body.inertiaTensor);
            body.drag = 0.5f;
            body.angularDrag = 0.25f;
            body.useGravity = false;
            body.velocity = new Vector3(1, 2, 3);
            body.angularVelocity = new Vector3(0, 1, 0);
            body.interpolation = RigidbodyInterpolation.Interpolate;
            body.solverIterationCount = 0;
            body.sleepVelocity = 0.3f;
            body.sleepAngularVelocity = 0.2f;
            body.maxAngularVelocity = 20;
            body.detectCollisions = false;
            text += " " + N(body.drag) + " " + N(body.angularDrag) + " " + body.useGravity + " " + V(body.velocity) + " " +
                    V(body.angularVelocity) + " " + body.interpolation + " " + body.solverIterationCount + " " +
                    N(body.sleepVelocity) + " " + N(body.sleepAngularVelocity) + " " + N(body.maxAngularVelocity) + " " +
                    body.detectCollisions + " " + R(body.position) + " " + R(body.worldCenterOfMass);
            // The spin adds (0, 1, 0) x (1, 0, 0) to the velocity at one unit along x.
            text += " " + R(body.GetRelativePointVelocity(new Vector3(1, 0, 0)));
            text += " " + R(body.ClosestPointOnBounds(new Vector3(0, 20, 0)));
            body.Sleep();
            text += " " + body.IsSleeping();
            body.WakeUp();
            text += " " + body.IsSleeping();
            body.isKinematic = true;
            text += " " + body.isKinematic;

            ConstantForce force = (ConstantForce)gameObject.AddComponent("ConstantForce");
            force.force = new Vector3(0, 58.86f, 0);
            force.relativeTorque = new Vector3(1, 0, 0);
            text += " " + V(force.force) + " " + V(force.relativeTorque) + " " + V(force.torque);

            Bounds bounds = box.bounds;
            text += " " + (box.attachedRigidbody == body) + " " + R(bounds.center) + " " + R(bounds.extents) + " " +
                    V(box.center) + " " + V(box.size);
            Remove(gameObject);
            return text;
        }

        static void Remove(GameObject gameObject)
        {
            QuarnEngine.Object.DestroyImmediate(gameObject, false);
        }

        // The primitive colliders' own properties and the trigger flag.
        public static string Primitives()
        {
            GameObject gameObject = Place("Shapes", new Vector3(0, 0, 0));
            SphereCollider sphere = (SphereCollider)gameObject.AddComponent("SphereCollider");
            sphere.radius = 2;
            sphere.center = new Vector3(0, 1, 0);
            sphere.isTrigger = true;
            CapsuleCollider capsule = (CapsuleCollider)gameObject.AddComponent("CapsuleCollider");
            capsule.radius = 0.25f;
            capsule.height = 3;
            capsule.direction = 2;
            capsule.center = new Vector3(1, 0, 0);
            RaycastCollider ray = (RaycastCollider)gameObject.AddComponent("RaycastCollider");
            ray.length = 4;
            ray.center = new Vector3(0, 0, 1);
            string text = N(sphere.radius) + " " + V(sphere.center) + " " + sphere.isTrigger + " " +
                          (sphere.attachedRigidbody == null) + " " + N(capsule.radius) + " " + N(capsule.height) + " " +
                          capsule.direction + " " + V(capsule.center) + " " + N(ray.length) + " " + V(ray.center);
            Remove(gameObject);
            return text;
        }

        // Ray, line, sphere and capsule queries against a static 2 x 2 x 2 box at the origin.
        public static string Queries()
        {
            GameObject wall = Place("Wall", new Vector3(0, 0, 0));
            BoxCollider box = (BoxCollider)wall.AddComponent("BoxCollider");
            box.size = new Vector3(2, 2, 2);
            Vector3 above = new Vector3(0, 10, 0);
            RaycastHit hit;
            bool found = Physics.Raycast(above, new Vector3(0, -10, 0), out hit);
            string text = found + " " + R(hit.distance) + " " + R(hit.point) + " " + R(hit.normal) + " " +
                          (hit.collider == box) + " " + (hit.transform == wall.transform);
            found = Physics.Raycast(above, new Vector3(0, 0, 0), out hit);
            text += " " + found + " " + (hit.collider == null);
            text += " " + Physics.Raycast(above, new Vector3(0, -1, 0), 5f) + " " +
                    Physics.Raycast(above, new Vector3(0, -1, 0), 10f) + " " +
                    Physics.Raycast(above, new Vector3(0, -1, 0), 10f, ~1) + " " +
                    Physics.Raycast(new Ray(above, new Vector3(0, -3, 0)));
            RaycastHit[] all = Physics.RaycastAll(above, new Vector3(0, -1, 0));
            text += " " + all.Length + " " + (all.Length == 1 && all[0].collider == box) + " " +
                    Physics.RaycastAll(above, new Vector3(0, 0, 0)).Length;
            Collider[] touching = Physics.OverlapSphere(new Vector3(0, 0, 0), 0.5f);
            text += " " + touching.Length + " " + (touching.Length == 1 && touching[0] == box) + " " +
                    Physics.OverlapSphere(new Vector3(0, 5, 0), 0.5f).Length;
            text += " " + Physics.CheckSphere(new Vector3(0, 1.4f, 0), 0.5f) + " " +
                    Physics.CheckSphere(new Vector3(0, 1.6f, 0), 0.5f) + " " +
                    Physics.CheckCapsule(new Vector3(1.2f, 0, 0), new Vector3(1.2f, 5, 0), 0.5f) + " " +
                    Physics.CheckCapsule(new Vector3(3, 0, 0), new Vector3(3, 5, 0), 0.5f);
            text += " " + Physics.Linecast(above, new Vector3(0, 5, 0)) + " " + Physics.Linecast(above, new Vector3(0, -5, 0));
            found = box.Raycast(new Ray(new Vector3(10, 0, 0), new Vector3(-1, 0, 0)), out hit, 100);
            text += " " + found + " " + R(hit.distance) + " " + (hit.collider == box);
            text += " " + Catch(delegate { Physics.IgnoreCollision(box, null); });
            Remove(wall);
            return text;
        }

        // Materials made by scripts, their clamps, and a collider's own copy.
        public static string Materials()
        {
            PhysicMaterial ice = new PhysicMaterial("Ice");
            ice.dynamicFriction = 0.1f;
            ice.staticFriction = -1;
            ice.bouncyness = 2;
            ice.frictionCombine = PhysicMaterialCombine.Maximum;
            ice.bounceCombine = (PhysicMaterialCombine)7;
            ice.frictionDirection2 = new Vector3(0, 0, 1);
            ice.dynamicFriction2 = 0.3f;
            ice.staticFriction2 = 0.4f;
            string text = ice.name + " " + N(ice.dynamicFriction) + " " + N(ice.staticFriction) + " " +
                          N(ice.bouncyness) + " " + ice.frictionCombine + " " + ice.bounceCombine + " " +
                          V(ice.frictionDirection2) + " " + N(ice.dynamicFriction2) + " " + N(ice.staticFriction2) +
                          " [" + new PhysicMaterial().name + "]";

            GameObject floor = Place("Floor", new Vector3(0, 0, 0));
            BoxCollider box = (BoxCollider)floor.AddComponent("BoxCollider");
            box.sharedMaterial = ice;
            text += " " + (box.sharedMaterial == ice);
            PhysicMaterial own = box.material;
            text += " " + (own != ice) + " " + own.name + " " + (box.material == own) + " " + (box.sharedMaterial == own) +
                    " " + N(own.dynamicFriction);
            box.sharedMaterial = null;
            text += " " + (box.sharedMaterial == null);
            Remove(floor);
            return text;
        }

        // A ball dropped from 10 and pushed along x with an impulse, for the test to step.
        public static Rigidbody Dropped;

        public static void Drop()
        {
            GameObject ball = Place("Ball", new Vector3(0, 10, 0));
            ball.AddComponent("SphereCollider");
            Dropped = (Rigidbody)ball.AddComponent("Rigidbody");
            Dropped.mass = 2;
            Dropped.AddForce(new Vector3(2, 0, 0), ForceMode.Impulse);
        }

        public static string Fallen()
        {
            string text = V(Dropped.position) + " " + V(Dropped.velocity);
            Remove(Dropped.gameObject);
            return text;
        }

        // What a collision message's argument tells its receiver.
        public static string Describe(Collision collision)
        {
            string text = (collision.rigidbody != null ? collision.rigidbody.name : "null") + " " + collision.collider.name +
                          " " + collision.gameObject.name + " " + V(collision.relativeVelocity) + " " +
                          collision.contacts.Length;
            foreach (ContactPoint contact in collision.contacts)
                text += " " + V(contact.point) + " " + V(contact.normal) + " " + contact.thisCollider.name + ">" +
                        contact.otherCollider.name;
            return text;
        }

        public static string SharedMaterialOf(Collider collider)
        {
            return collider.sharedMaterial == null ? "null" : collider.sharedMaterial.name;
        }
    }
}
