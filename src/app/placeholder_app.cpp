// Placeholder until the app code lands.
