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

        // Values the physics kit computes, to the centimetre.
        static string C(float value)
        {
            return value.ToString("0.00", CultureInfo.InvariantCulture);
        }

        static string R(Vector2 v)
        {
            return R(v.x) + "," + R(v.y);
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
        static Rigidbody Body(string name, Vector3 position)
        {
            GameObject gameObject = Place(name, position);
            gameObject.AddComponent("BoxCollider");
            return (Rigidbody)gameObject.AddComponent("Rigidbody");
        }

        static SoftJointLimit Soft(float limit, float bouncyness)
        {
            SoftJointLimit soft = new SoftJointLimit();
            soft.limit = limit;
            soft.bouncyness = bouncyness;
            soft.spring = 3;
            soft.damper = 4;
            return soft;
        }

        static JointDrive Drive(JointDriveMode mode, float spring)
        {
            JointDrive drive = new JointDrive();
            drive.mode = mode;
            drive.positionSpring = spring;
            drive.positionDamper = spring / 2;
            drive.maximumForce = spring * 2;
            return drive;
        }

        static string S(SoftJointLimit soft)
        {
            return "[" + N(soft.limit) + " " + N(soft.bouncyness) + " " + N(soft.spring) + " " + N(soft.damper) + "]";
        }

        static string D(JointDrive drive)
        {
            return "[" + drive.mode + " " + N(drive.positionSpring) + " " + N(drive.positionDamper) + " " +
                   N(drive.maximumForce) + "]";
        }

        // Four joints set up from a script, each on a body of its own tied to an anchor body,
        // for the test to compare with the engine's fields.
        public static GameObject[] MakeJoints()
        {
            Rigidbody anchor = Body("Anchor", new Vector3(0, 5, 0));
            anchor.isKinematic = true;

            Rigidbody door = Body("Door", new Vector3(2, 5, 0));
            HingeJoint hinge = (HingeJoint)door.gameObject.AddComponent("HingeJoint");
            hinge.connectedBody = anchor;
            hinge.axis = new Vector3(0, 0, 1);
            hinge.anchor = new Vector3(-1, 0, 0);
            hinge.breakForce = 500;
            hinge.breakForce = float.NaN;
            hinge.breakTorque = 600;
            JointMotor motor = new JointMotor();
            motor.targetVelocity = 90;
            motor.force = 10;
            motor.freeSpin = true;
            hinge.motor = motor;
            JointLimits limits = new JointLimits();
            limits.min = -30;
            limits.minBounce = 0.1f;
            limits.max = 45;
            limits.maxBounce = 0.2f;
            hinge.limits = limits;
            JointSpring spring = new JointSpring();
            spring.spring = 7;
            spring.damper = 8;
            spring.targetPosition = 9;
            hinge.spring = spring;
            hinge.useMotor = true;
            hinge.useLimits = true;
            hinge.useSpring = false;

            Rigidbody weight = Body("Weight", new Vector3(-2, 5, 0));
            SpringJoint springJoint = (SpringJoint)weight.gameObject.AddComponent("SpringJoint");
            springJoint.connectedBody = anchor;
            springJoint.spring = 40;
            springJoint.damper = 3;
            springJoint.minDistance = 0.5f;
            springJoint.maxDistance = 1.5f;

            Rigidbody limb = Body("Limb", new Vector3(0, 3, 0));
            CharacterJoint character = (CharacterJoint)limb.gameObject.AddComponent("CharacterJoint");
            character.connectedBody = anchor;
            character.swingAxis = new Vector3(0, 0, 1);
            character.lowTwistLimit = Soft(-15, 0.1f);
            character.highTwistLimit = Soft(25, 0.2f);
            character.swing1Limit = Soft(35, 0.3f);
            character.swing2Limit = Soft(45, 0.4f);
            character.targetRotation = new Quaternion(0, 0, 2, 0);
            character.targetAngularVelocity = new Vector3(1, 2, 3);
            character.rotationDrive = Drive(JointDriveMode.Position, 50);

            Rigidbody slider = Body("Slider", new Vector3(0, 7, 0));
            ConfigurableJoint configurable = (ConfigurableJoint)slider.gameObject.AddComponent("ConfigurableJoint");
            configurable.connectedBody = anchor;
            configurable.xMotion = ConfigurableJointMotion.Limited;
            configurable.yMotion = ConfigurableJointMotion.Free;
            configurable.zMotion = ConfigurableJointMotion.Locked;
            configurable.angularXMotion = ConfigurableJointMotion.Limited;
            configurable.angularYMotion = ConfigurableJointMotion.Free;
            configurable.angularZMotion = ConfigurableJointMotion.Limited;
            configurable.linearLimit = Soft(2, 0.5f);
            configurable.lowAngularXLimit = Soft(-10, 0);
            configurable.highAngularXLimit = Soft(20, 0);
            configurable.angularYLimit = Soft(30, 0);
            configurable.angularZLimit = Soft(40, 0);
            configurable.targetPosition = new Vector3(1, 0, 0);
            configurable.targetVelocity = new Vector3(0, 1, 0);
            configurable.xDrive = Drive(JointDriveMode.Position, 10);
            configurable.yDrive = Drive(JointDriveMode.Velocity, 20);
            configurable.zDrive = Drive(JointDriveMode.PositionAndVelocity, 30);
            configurable.targetRotation = new Quaternion(0, 0, 0, 0);
            configurable.targetAngularVelocity = new Vector3(0, 0, 4);
            configurable.rotationDriveMode = RotationDriveMode.Slerp;
            configurable.angularXDrive = Drive(JointDriveMode.Velocity, 40);
            configurable.angularYZDrive = Drive(JointDriveMode.Velocity, 50);
            configurable.slerpDrive = Drive(JointDriveMode.Position, 60);
            configurable.projectionMode = JointProjectionMode.PositionAndRotation;
            configurable.projectionDistance = 0.25f;
            configurable.projectionAngle = 5;
            configurable.configuredInWorldSpace = true;

            return new GameObject[] { door.gameObject, weight.gameObject, limb.gameObject, slider.gameObject };
        }

        // The joints' properties as scripts read them back, and the connected body let go.
        public static string ReadJoints(GameObject[] objects)
        {
            HingeJoint hinge = (HingeJoint)objects[0].GetComponent("HingeJoint");
            JointMotor motor = hinge.motor;
            JointLimits limits = hinge.limits;
            string text = hinge.connectedBody.name + " " + V(hinge.axis) + " " + V(hinge.anchor) + " " +
                          N(hinge.breakForce) + " " + N(hinge.breakTorque) + " " + N(motor.targetVelocity) + " " +
                          N(motor.force) + " " + motor.freeSpin + " " + N(limits.min) + " " + N(limits.minBounce) + " " +
                          N(limits.max) + " " + N(limits.maxBounce) + " " + N(hinge.spring.targetPosition) + " " +
                          hinge.useMotor + " " + hinge.useLimits + " " + hinge.useSpring;

            SpringJoint spring = (SpringJoint)objects[1].GetComponent("SpringJoint");
            text += " | " + N(spring.spring) + " " + N(spring.damper) + " " + N(spring.minDistance) + " " +
                    N(spring.maxDistance);

            CharacterJoint character = (CharacterJoint)objects[2].GetComponent("CharacterJoint");
            Quaternion q = character.targetRotation;
            text += " | " + V(character.swingAxis) + " " + S(character.lowTwistLimit) + " " + S(character.highTwistLimit) +
                    " " + S(character.swing1Limit) + " " + S(character.swing2Limit) + " (" + N(q.x) + "," + N(q.y) + "," +
                    N(q.z) + "," + N(q.w) + ") " + V(character.targetAngularVelocity) + " " + D(character.rotationDrive);

            ConfigurableJoint c = (ConfigurableJoint)objects[3].GetComponent("ConfigurableJoint");
            text += " | " + c.xMotion + " " + c.yMotion + " " + c.zMotion + " " + c.angularXMotion + " " +
                    c.angularYMotion + " " + c.angularZMotion + " " + S(c.linearLimit) + " " + S(c.lowAngularXLimit) + " " +
                    S(c.highAngularXLimit) + " " + S(c.angularYLimit) + " " + S(c.angularZLimit) + " " +
                    V(c.targetPosition) + " " + V(c.targetVelocity) + " " + D(c.xDrive) + " " + D(c.yDrive) + " " +
                    D(c.zDrive) + " " + N(c.targetRotation.w) + " " + V(c.targetAngularVelocity) + " " +
                    c.rotationDriveMode + " " + D(c.angularXDrive) + " " + D(c.angularYZDrive) + " " + D(c.slerpDrive) +
                    " " + c.projectionMode + " " + N(c.projectionDistance) + " " + N(c.projectionAngle) + " " +
                    c.configuredInWorldSpace;

            hinge.connectedBody = null;
            text += " | " + (hinge.connectedBody == null);
            return text;
        }

        public static string ConnectedBodyOf(Joint joint)
        {
            return joint.connectedBody == null ? "null" : joint.connectedBody.name;
        }

        // A wheel on a hinge from the world, its motor at 180 degrees per second.
        public static HingeJoint Spinner;

        public static void Spin()
        {
            GameObject wheel = Place("Spinner", new Vector3(0, 20, 0));
            wheel.AddComponent("SphereCollider");
            Rigidbody body = (Rigidbody)wheel.AddComponent("Rigidbody");
            body.useGravity = false;
            Spinner = (HingeJoint)wheel.AddComponent("HingeJoint");
            Spinner.axis = new Vector3(1, 0, 0);
            Spinner.anchor = new Vector3(0, 0, 0);
            JointMotor motor = new JointMotor();
            motor.targetVelocity = 180;
            motor.force = 1000;
            Spinner.motor = motor;
            Spinner.useMotor = true;
        }

        public static string Spun()
        {
            return N(Spinner.velocity) + " " + N(Spinner.angle);
        }

        // A walker on a floor beside a wall: a move down lands, a move into the wall slides.
        public static string Walk()
        {
            GameObject floor = Place("Floor", new Vector3(0, -0.5f, 0));
            ((BoxCollider)floor.AddComponent("BoxCollider")).size = new Vector3(20, 1, 20);
            GameObject wall = Place("Wall", new Vector3(3, 1, 0));
            ((BoxCollider)wall.AddComponent("BoxCollider")).size = new Vector3(1, 4, 20);
            GameObject walker = Place("Walker", new Vector3(0, 1.2f, 0));
            CharacterController controller = (CharacterController)walker.AddComponent("CharacterController");
            string text = controller.isGrounded + " " + controller.Move(new Vector3(0, -1, 0)) + " " +
                          controller.isGrounded + " " + controller.collisionFlags + " " +
                          controller.Move(new Vector3(5, 0, 0)) + " " + C(walker.transform.position.x) + " " +
                          controller.Move(new Vector3(float.NaN, 0, 0)) + " " + C(walker.transform.position.x);
            controller.radius = 0.4f;
            controller.height = 1.5f;
            controller.center = new Vector3(0, 0.1f, 0);
            controller.slopeLimit = 30;
            controller.stepOffset = 0.2f;
            controller.stepOffset = float.PositiveInfinity;
            controller.detectCollisions = false;
            text += " " + N(controller.radius) + " " + N(controller.height) + " " + V(controller.center) + " " +
                    N(controller.slopeLimit) + " " + N(controller.stepOffset) + " " + controller.detectCollisions;
            Remove(walker);
            Remove(wall);
            Remove(floor);
            return text;
        }

        static WheelFrictionCurve Curve(float stiffness)
        {
            WheelFrictionCurve curve = new WheelFrictionCurve();
            curve.extremumSlip = 1;
            curve.extremumValue = 20000;
            curve.asymptoteSlip = 2;
            curve.asymptoteValue = 10000;
            curve.stiffness = stiffness;
            return curve;
        }

        // A 100 kg cart on four wheels above a floor, and one wheel hanging in the air.
        public static WheelCollider[] Cart()
        {
            GameObject floor = Place("Floor", new Vector3(0, -0.5f, 0));
            ((BoxCollider)floor.AddComponent("BoxCollider")).size = new Vector3(50, 1, 50);
            Rigidbody cart = Body("Cart", new Vector3(0, 0.95f, 0));
            cart.mass = 100;
            // A flat body well clear of the floor: the wheels alone carry it.
            ((BoxCollider)cart.collider).size = new Vector3(2, 0.5f, 4);
            WheelCollider[] wheels = new WheelCollider[5];
            for (int i = 0; i < 4; ++i)
            {
                GameObject wheel = Place("Wheel" + i, new Vector3(i < 2 ? -0.9f : 0.9f, 0.7f, i % 2 == 0 ? -1.5f : 1.5f));
                wheel.transform.parent = cart.transform;
                wheels[i] = (WheelCollider)wheel.AddComponent("WheelCollider");
                wheels[i].radius = 0.4f;
                wheels[i].suspensionDistance = 0.3f;
                JointSpring spring = new JointSpring();
                spring.spring = 5000;
                spring.damper = 1000;
                wheels[i].suspensionSpring = spring;
                wheels[i].forwardFriction = Curve(1);
                wheels[i].sidewaysFriction = Curve(0.9f);
            }
            Rigidbody hanging = Body("Hanging", new Vector3(0, 30, 0));
            hanging.useGravity = false;
            wheels[4] = (WheelCollider)hanging.gameObject.AddComponent("WheelCollider");
            wheels[4].mass = 2;
            wheels[4].steerAngle = 30;
            wheels[4].motorTorque = 5;
            wheels[4].brakeTorque = 6;
            wheels[4].motorTorque = float.NaN;
            return wheels;
        }

        public static string Wheels(WheelCollider[] wheels)
        {
            WheelCollider front = wheels[0];
            WheelHit hit = new WheelHit();
            string text = front.GetGroundHit(out hit) + " " + front.isGrounded + " " + hit.collider.name + " " +
                          R(hit.normal) + " " + N(hit.force) + " " + R(hit.forwardDir) + " " + N(front.rpm);
            text += " | " + N(front.radius) + " " + N(front.suspensionDistance) + " " + N(front.suspensionSpring.spring) +
                    " " + N(front.suspensionSpring.damper) + " " + N(front.forwardFriction.extremumValue) + " " +
                    N(front.sidewaysFriction.stiffness) + " " + V(front.center);
            WheelCollider hanging = wheels[4];
            WheelHit untouched = new WheelHit();
            untouched.force = -1;
            text += " | " + hanging.GetGroundHit(out untouched) + " " + N(untouched.force) + " " + hanging.isGrounded +
                    " " + N(hanging.mass) + " " + N(hanging.steerAngle) + " " + N(hanging.motorTorque) + " " +
                    N(hanging.brakeTorque);
            return text;
        }

        static Mesh Square(bool withCoordinates)
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(2, 0, 0), new Vector3(2, 0, 2),
                                            new Vector3(0, 0, 2) };
            if (withCoordinates)
                mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
            mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
            return mesh;
        }

        // Rays down onto a square mesh collider whose coordinates run with x and z, onto one
        // without coordinates and onto a box.
        public static string MeshHits()
        {
            GameObject floor = Place("Square", new Vector3(0, 0, 0));
            MeshCollider collider = (MeshCollider)floor.AddComponent("MeshCollider");
            Mesh square = Square(true);
            collider.sharedMesh = square;
            string text = (collider.sharedMesh == square) + " " + collider.convex + " " + collider.smoothSphereCollisions;
            RaycastHit hit;
            foreach (Vector3 at in new Vector3[] { new Vector3(0.4f, 5, 1.2f), new Vector3(1.6f, 5, 0.2f) })
            {
                bool struck = Physics.Raycast(at, new Vector3(0, -1, 0), out hit);
                text += " " + struck + " " + hit.collider.name + " " + R(hit.textureCoord) + " " + R(hit.textureCoord2);
            }

            GameObject bare = Place("Bare", new Vector3(10, 0, 0));
            ((MeshCollider)bare.AddComponent("MeshCollider")).sharedMesh = Square(false);
            Physics.Raycast(new Vector3(11, 5, 1), new Vector3(0, -1, 0), out hit);
            text += " " + hit.collider.name + " " + R(hit.textureCoord);
            GameObject box = Place("Box", new Vector3(20, 0, 0));
            box.AddComponent("BoxCollider");
            Physics.Raycast(new Vector3(20, 5, 0), new Vector3(0, -1, 0), out hit);
            text += " " + hit.collider.name + " " + R(hit.textureCoord);

            collider.smoothSphereCollisions = true;
            collider.convex = true;
            text += " " + collider.convex + " " + collider.smoothSphereCollisions;
            collider.sharedMesh = null;
            text += " " + (collider.sharedMesh == null);
            Remove(box);
            Remove(bare);
            Remove(floor);
            return text;
        }

        public static string SharedMeshOf(MeshCollider collider)
        {
            return collider.sharedMesh == null ? "null" : "mesh";
        }
    }
}
